# What the packages hold beside the programs, and the packages themselves:
# a .deb and a tarball, or for Windows a zip archive.

if(WIN32)
  install(FILES README.md LICENSE DESTINATION .)
else()
  # The licence goes into the copyright file, NEWS into the changelog.
  include(cmake/debian_docs.cmake)
  set(docs ${PROJECT_BINARY_DIR}/doc)
  rec2job_debian_copyright(${docs}/copyright)
  rec2job_debian_changelog(${docs}/changelog)
  execute_process(COMMAND gzip -9n -c ${docs}/changelog OUTPUT_FILE ${docs}/changelog.gz
                  COMMAND_ERROR_IS_FATAL ANY)
  install(FILES README.md ${docs}/copyright ${docs}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# Their file times are SOURCE_DATE_EPOCH.
set(CPACK_PACKAGE_NAME rec2job)
set(CPACK_PACKAGE_VENDOR "The rec2job developers")
set(CPACK_PACKAGE_CONTACT ${REC2JOB_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert command record streams to page-description jobs")
# Two or three sentences, lines under 80 columns; a companion program that is
# packaged adds its sentence here.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "rec2job reads binary command record streams of line feeds, form feeds,
horizontal skips and raster bands. For each stream it writes one
page-description job to standard output and a short progress log to
standard error.")
if(REC2JOB_JOB2PDF)
  string(APPEND CPACK_DEBIAN_PACKAGE_DESCRIPTION
         " job2pdf renders those jobs to PDF, an A4 page for each\npage, or to one PNG file a page.")
endif()
string(APPEND CPACK_DEBIAN_PACKAGE_DESCRIPTION
       " recdump lists a stream record by record as\nrec2job reads it, noting what rec2job passes over in silence.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-windows-${CMAKE_SYSTEM_PROCESSOR})
else()
  set(CPACK_GENERATOR "TGZ;DEB")
  set(CPACK_PACKAGE_FILE_NAME
      ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The printing filter is there for whoever prints; CUPS is not needed
# otherwise.
if(REC2JOB_JOB2PDF AND NOT WIN32)
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS cups)
endif()
# cpack runs apart from the configure step: it takes the time from there.
# A Windows zip is not made without job2pdf.exe: cpack stops with what is
# missing (make package-windows builds the libraries first).
set(REC2JOB_CPACK_STOP "")
if(WIN32 AND NOT REC2JOB_JOB2PDF)
  job2pdf_missing(why)
  set(REC2JOB_CPACK_STOP "message(FATAL_ERROR \"the Windows zip needs job2pdf.exe, which was not built: ${why}\")\n")
endif()
file(CONFIGURE OUTPUT rec2job_cpack_config.cmake
     CONTENT "@REC2JOB_CPACK_STOP@if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})\n  set(ENV{SOURCE_DATE_EPOCH} @REC2JOB_SOURCE_DATE_EPOCH@)\nendif()\n"
     @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/rec2job_cpack_config.cmake)
include(CPack)

