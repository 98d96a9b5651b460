# Writes ARTIFACTS/SHA256SUMS over every other file there and in its
# folders, in the form `sha256sum -c SHA256SUMS` checks.
#   cmake -DARTIFACTS=... -P release-sums.cmake
file(GLOB_RECURSE names RELATIVE ${ARTIFACTS} ${ARTIFACTS}/*)
list(REMOVE_ITEM names SHA256SUMS)
list(SORT names)
set(sums "")
foreach(name ${names})
  file(SHA256 ${ARTIFACTS}/${name} sum)
  string(APPEND sums "${sum}  ${name}\n")
endforeach()
file(WRITE ${ARTIFACTS}/SHA256SUMS "${sums}")
message(STATUS "release artifacts in ${ARTIFACTS}:\n${sums}")
