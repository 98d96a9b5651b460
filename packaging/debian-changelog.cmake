# Renders CHANGELOG.md as a Debian changelog and compresses it the way Debian
# wants (gzip -9n: no name, no time stamp).
#   cmake -DCHANGELOG=... -DOUTPUT=.../changelog -DGZIP=... -DPACKAGE=... -DVERSION=... \
#         -DMAINTAINER=... -P debian-changelog.cmake
# writes OUTPUT.gz. CHANGELOG.md holds, after its preamble, entries of the form
#   ## 1.2.3 (2026-12-22 14:33 UTC)
#
#   - A change, on one or more lines,
#     the later ones indented by two blanks.
# Anything else after the first entry is an error, so a slip shows at build time.
# What stands before it, the preamble and an `## Unreleased` section, is left
# out: no version holds it yet.

# Strings, not CMake lists, all the way: the text may hold ';' and brackets.
file(READ "${CHANGELOG}" text)
set(rendered "")
set(trailer "")
set(first_version "")
set(line_number 0)
while(NOT text STREQUAL "")
  string(FIND "${text}" "\n" end)
  if(end EQUAL -1)
    set(line "${text}")
    set(text "")
  else()
    string(SUBSTRING "${text}" 0 ${end} line)
    math(EXPR next "${end} + 1")
    string(SUBSTRING "${text}" ${next} -1 text)
  endif()
  math(EXPR line_number "${line_number} + 1")
  string(LENGTH "${line}" length)
  if(line MATCHES "^## ([0-9]+\\.[0-9]+\\.[0-9]+) \\(([0-9][0-9][0-9][0-9]-[01][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]) UTC\\)$")
    set(version ${CMAKE_MATCH_1})
    # Debian's form of the date, as date writes it for e-mail (in English
    # whatever the locale).
    execute_process(COMMAND date -u -d "${CMAKE_MATCH_2} UTC" -R OUTPUT_VARIABLE date
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    if(first_version STREQUAL "")
      set(first_version ${version})
    endif()
    string(APPEND rendered "${trailer}${PACKAGE} (${version}) unstable; urgency=medium\n\n")
    set(trailer "\n -- ${MAINTAINER}  ${date}\n\n")
  elseif(first_version STREQUAL "")
    # The preamble.
  elseif(line STREQUAL "")
  elseif(length GREATER 76)
    message(FATAL_ERROR "${CHANGELOG}:${line_number}: longer than 76 characters")
  elseif(line MATCHES "^- (.+)$")
    string(APPEND rendered "  * ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^  ([^ ].*)$")
    string(APPEND rendered "    ${CMAKE_MATCH_1}\n")
  else()
    message(FATAL_ERROR "${CHANGELOG}:${line_number}: neither a version heading nor a '- ' item: ${line}")
  endif()
endwhile()

if(NOT first_version STREQUAL VERSION)
  message(FATAL_ERROR "${CHANGELOG}: the newest entry is '${first_version}', the project's version ${VERSION}")
endif()
string(APPEND rendered "${trailer}")
string(REGEX REPLACE "\n\n$" "\n" rendered "${rendered}")
file(WRITE "${OUTPUT}" "${rendered}")
execute_process(COMMAND ${GZIP} -9n --force "${OUTPUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${OUTPUT}")
endif()
