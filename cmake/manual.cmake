# Manual pages, and the time stamp that they and the packages carry.

# The time the sources were last changed: SOURCE_DATE_EPOCH when it is set,
# else the last commit's, so that two builds of one commit give the same bytes
# (the manual's date, the package's time stamps).
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  find_package(Git QUIET)
  if(Git_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE epoch
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    file(TIMESTAMP ${PROJECT_SOURCE_DIR}/NEWS epoch "%s" UTC)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()
set(REC2JOB_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
string(TIMESTAMP REC2JOB_MAN_DATE "%Y-%m-%d" UTC)

if(WIN32)
  # The Windows archive is flat: the programs, README.md, LICENSE and the
  # manuals side by side.
  set(CMAKE_INSTALL_BINDIR .)
  set(CMAKE_INSTALL_DOCDIR .)
  find_program(REC2JOB_GROFF groff)
endif()

# rec2job_add_manual(NAME [SECTION]): man/NAME.SECTION.in (section 1 unless
# given), with @PROJECT_VERSION@, @REC2JOB_MAN_DATE@ and the caller's other
# variables filled in, becomes man/NAME.SECTION in the build tree; it is
# installed compressed (gzip -9n), or for Windows as plain text, NAME.txt.
function(rec2job_add_manual name)
  set(section 1)
  if(ARGC GREATER 1)
    set(section ${ARGV1})
  endif()
  set(page ${PROJECT_BINARY_DIR}/man/${name}.${section})
  configure_file(${PROJECT_SOURCE_DIR}/man/${name}.${section}.in ${page} @ONLY)
  if(NOT WIN32)
    execute_process(COMMAND gzip -9n -c ${page} OUTPUT_FILE ${page}.gz COMMAND_ERROR_IS_FATAL ANY)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  elseif(REC2JOB_GROFF)
    execute_process(COMMAND ${REC2JOB_GROFF} -man -Tascii -P-cbou ${page} OUTPUT_VARIABLE text
                    COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${PROJECT_BINARY_DIR}/man/${name}.txt "${text}")
    install(FILES ${PROJECT_BINARY_DIR}/man/${name}.txt DESTINATION .)
  else()
    message(WARNING "groff not found: the Windows archive will lack the manual of ${name}")
  endif()
endfunction()

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                                GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
