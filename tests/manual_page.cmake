# The built manual page names the project's version and the date of its
# CHANGELOG.md entry, and nothing of its template is left unfilled.
#   cmake -DPAGE=.../echo_child.1 -DVERSION=... -DCHANGELOG=.../CHANGELOG.md -P manual_page.cmake
file(READ ${PAGE} page)
file(STRINGS ${CHANGELOG} heading REGEX "^## ${VERSION} " LIMIT_COUNT 1)
string(REGEX MATCH "[0-9]+-[0-9]+-[0-9]+" date "${heading}")
string(REGEX MATCH "^[^\n]*" title "${page}")
if(NOT date OR NOT title STREQUAL ".TH ECHO_CHILD 1 \"${date}\" \"echo_child ${VERSION}\" \"User Commands\"")
  message(FATAL_ERROR "${PAGE}: the title line should carry version ${VERSION} and its date '${date}'; it reads:\n${title}")
endif()
if(page MATCHES "@[A-Za-z_]+@")
  message(FATAL_ERROR "${PAGE} holds an unfilled ${CMAKE_MATCH_0}")
endif()
