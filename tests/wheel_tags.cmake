# Checks every platform tag of every wheel in the release's Python folder,
# in its file name and in its WHEEL file alike, against the tags the Python
# package index accepts on upload, so that no upload of a release is refused
# half way: a wheel is uploaded as a file of its own.
#   cmake -DPYTHON_ARTIFACTS=... -DWORK_DIR=... -P wheel_tags.cmake

# The index's rules: a tag form (ARCH where the machine goes) and the
# machines it takes in it.
#   form                            machines
set(accepted_tags
    "manylinux_[0-9]+_[0-9]+_ARCH"  "x86_64 i686 aarch64 armv7l ppc64 ppc64le s390x riscv64"
    "manylinux2014_ARCH"            "x86_64 i686 aarch64 armv7l ppc64 ppc64le s390x"
    "musllinux_[0-9]+_[0-9]+_ARCH"  "x86_64 i686 aarch64 armv7l ppc64le s390x riscv64"
    "linux_ARCH"                    "armv6l armv7l"
    "ARCH"                          "win32 win_amd64 win_arm64")

function(accepted tag result)
  set(${result} FALSE PARENT_SCOPE)
  list(LENGTH accepted_tags length)
  math(EXPR last "${length} - 1")
  foreach(index RANGE 0 ${last} 2)
    list(GET accepted_tags ${index} form)
    math(EXPR index "${index} + 1")
    list(GET accepted_tags ${index} machines)
    string(REPLACE " " "|" machines "${machines}")
    string(REPLACE "ARCH" "(${machines})" pattern "${form}")
    if(tag MATCHES "^${pattern}$")
      set(${result} TRUE PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(GLOB wheels ${PYTHON_ARTIFACTS}/*.whl)
if(NOT wheels)
  message(FATAL_ERROR "${PYTHON_ARTIFACTS} holds no wheel")
endif()
set(refused "")
foreach(wheel ${wheels})
  get_filename_component(name ${wheel} NAME)
  # NAME-VERSION-PYTHON-ABI-PLATFORMS.whl, each tag set dotted.
  if(NOT name MATCHES "^[^-]+-[^-]+-py3-none-([^-]+)\\.whl$")
    message(FATAL_ERROR "${name} is not named NAME-VERSION-py3-none-PLATFORMS.whl")
  endif()
  string(REPLACE "." ";" named_tags "${CMAKE_MATCH_1}")
  file(ARCHIVE_EXTRACT INPUT ${wheel} DESTINATION ${WORK_DIR}/${name} PATTERNS "*.dist-info/WHEEL")
  file(GLOB wheel_file ${WORK_DIR}/${name}/*.dist-info/WHEEL)
  file(STRINGS "${wheel_file}" tag_lines REGEX "^Tag: ")
  set(listed_tags "")
  foreach(line ${tag_lines})
    if(NOT line MATCHES "^Tag: py3-none-([^-]+)$")
      message(FATAL_ERROR "${name}: its WHEEL file has the tag line '${line}'")
    endif()
    list(APPEND listed_tags ${CMAKE_MATCH_1})
  endforeach()
  if(NOT named_tags STREQUAL listed_tags)
    message(FATAL_ERROR "${name}: its WHEEL file lists the tags '${listed_tags}'")
  endif()
  foreach(tag ${named_tags})
    accepted(${tag} ok)
    if(NOT ok)
      string(APPEND refused "  ${tag} (${name})\n")
    endif()
  endforeach()
endforeach()
if(refused)
  message(FATAL_ERROR "the package index refuses these wheel tags:\n${refused}")
endif()
list(LENGTH wheels count)
message(STATUS "every tag of the ${count} wheels is one the package index accepts")
