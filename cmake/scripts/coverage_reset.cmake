# Removes the coverage counts of earlier runs under DIR, so that a report
# counts one run of the tests, and no instrumented program finds a count
# file of an older build of itself (it would say so on standard error).
# Links are not followed: Wine's drive Z: in the Windows build's prefix leads
# back to / and the whole file system.
cmake_policy(SET CMP0009 NEW)
file(GLOB_RECURSE counts ${DIR}/*.gcda)
if(counts)
  file(REMOVE ${counts})
endif()
