# The Debian package's documents, made at configure time from the sources:
# a machine-readable copyright file (DEP-5) from LICENSE, and the changelog
# from NEWS, both in the doc folder.

# rec2job_debian_copyright(OUT): the copyright file, its licence text taken
# from LICENSE.
function(rec2job_debian_copyright out)
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
  if(NOT license MATCHES "Copyright \\(c\\) ([^\n]+)\n")
    message(FATAL_ERROR "LICENSE: no copyright line")
  endif()
  set(holder ${CMAKE_MATCH_1})
  string(FIND "${license}" "Permission is hereby granted" start)
  string(SUBSTRING "${license}" ${start} -1 text)
  string(STRIP "${text}" text)
  # A licence text in a paragraph field: each line indented, blank lines ".".
  string(REPLACE "\n\n" "\n.\n" text "${text}")
  string(REPLACE "\n" "\n " text "${text}")
  file(WRITE ${out}
       "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
       "Upstream-Name: ${PROJECT_NAME}\n"
       "Upstream-Contact: ${REC2JOB_MAINTAINER}\n"
       "\n"
       "Files: *\n"
       "Copyright: ${holder}\n"
       "License: Expat\n"
       " ${text}\n")
endfunction()

# rec2job_debian_changelog(OUT): NEWS in the form of a Debian changelog. NEWS
# has a heading "Version X.Y.Z (YYYY-MM-DD)" for each release, then items
# "- text", continued on lines indented by two spaces.
function(rec2job_debian_changelog out)
  file(READ ${PROJECT_SOURCE_DIR}/NEWS news)
  string(REPLACE ";" "<semicolon>" news "${news}")
  string(REPLACE "\n" ";" lines "${news}")
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  set(days Sun Mon Tue Wed Thu Fri Sat)
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  set(result "")
  set(trailer "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^Version ([0-9.]+) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)$")
      set(version ${CMAKE_MATCH_1})
      set(year ${CMAKE_MATCH_2})
      set(dd ${CMAKE_MATCH_4})
      string(REGEX REPLACE "^0" "" m ${CMAKE_MATCH_3})
      string(REGEX REPLACE "^0" "" d ${dd})
      set(y ${year})
      # Day of the week (0 is Sunday) by Sakamoto's method.
      math(EXPR i "${m} - 1")
      list(GET offsets ${i} offset)
      list(GET months ${i} month)
      if(m LESS 3)
        math(EXPR y "${y} - 1")
      endif()
      math(EXPR w "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${d}) % 7")
      list(GET days ${w} day)
      string(APPEND result "${trailer}${PROJECT_NAME} (${version}) unstable; urgency=medium\n\n")
      set(trailer "\n -- ${REC2JOB_MAINTAINER}  ${day}, ${dd} ${month} ${year} 00:00:00 +0000\n\n")
    elseif(trailer AND line MATCHES "^- (.*)")
      string(APPEND result "  * ${CMAKE_MATCH_1}\n")
    elseif(trailer AND line MATCHES "^  (.*)")
      string(APPEND result "    ${CMAKE_MATCH_1}\n")
    endif()
  endforeach()
  if(NOT trailer)
    message(FATAL_ERROR "NEWS: no release heading")
  endif()
  string(REGEX REPLACE "\n\n$" "\n" trailer "${trailer}")
  string(REPLACE "<semicolon>" ";" result "${result}${trailer}")
  file(WRITE ${out} "${result}")
endfunction()
