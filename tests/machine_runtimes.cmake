# On one of Debian 12's machines, emulated here, checks that the machine's
# own Node and pip, which choose a program by what they report of the
# machine, are given one that answers there. A sysroot of the machine's
# nodejs, python3-minimal and python3-pip, unpacked by mmdebstrap without
# running anything of it, is kept in SYSROOT for the next run; its Node and
# Python run under the emulator with -L SYSROOT. Node takes `path` from the
# release's npm package, installed into a project, by require and by import
# (machine_runtimes/package_path.mjs); pip installs the release's wheel for
# the machine from its files into a folder of its own, and echo_child.path()
# names its program (machine_runtimes/package_path.py). Each named
# program is started under the emulator from here, as this machine has no
# binfmt handlers to do it.
#   cmake -DARCHITECTURE=... -DEMULATOR=... -DSYSROOT=... -DPACKAGE=....tgz -DARTIFACTS=...
#         -DVERSION=... -DNPM=... -DWORK_DIR=... -P machine_runtimes.cmake
# EMULATOR is the emulator's command, its words joined by commas
# (qemu-arm-static,-cpu,arm1176).

include(${CMAKE_CURRENT_LIST_DIR}/script_commands.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
include(${CMAKE_CURRENT_LIST_DIR}/program_answers.cmake)

string(REPLACE "," ";" machine "${EMULATOR}")
list(POP_FRONT machine emulator)
find_program(emulator_program ${emulator} NO_CACHE)
if(NOT emulator_program)
  message(FATAL_ERROR "${emulator} is not installed: it comes in Debian's package qemu-user-static")
endif()
list(PREPEND machine ${emulator_program})
list(APPEND machine -L ${SYSROOT})

set(runtimes python3-minimal,python3-pip,nodejs)
if(NOT EXISTS ${SYSROOT})
  find_program(mmdebstrap mmdebstrap NO_CACHE)
  if(NOT mmdebstrap)
    message(FATAL_ERROR "mmdebstrap, which makes the ${ARCHITECTURE} sysroot, is not installed: "
                        "it comes in Debian's package mmdebstrap (tools/install-dependencies installs it)")
  endif()
  # Made beside it and renamed when whole, so that a run stopped halfway
  # leaves nothing that a later one would take for a sysroot.
  set(partial ${SYSROOT}.partial)
  file(REMOVE_RECURSE ${partial})
  get_filename_component(sysroots ${SYSROOT} DIRECTORY)
  file(MAKE_DIRECTORY ${sysroots})
  execute_process(COMMAND ${mmdebstrap} --variant=extract --architectures=${ARCHITECTURE} --include=${runtimes}
                          bookworm ${partial}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 600)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "mmdebstrap could not make a sysroot of Debian 12's ${runtimes} for ${ARCHITECTURE} "
                        "(${status}); it downloads them from Debian's archive, which must be reachable:\n${output}")
  endif()
  # The loader's link in /lib64 is absolute on some machines: qemu, which
  # looks the loader up in the sysroot, would follow it out of there.
  file(GLOB links ${partial}/lib/* ${partial}/lib64/*)
  foreach(link ${links})
    if(IS_SYMLINK ${link})
      file(READ_SYMLINK ${link} destination)
      if(IS_ABSOLUTE "${destination}")
        get_filename_component(folder ${link} DIRECTORY)
        file(RELATIVE_PATH destination ${folder} ${partial}${destination})
        file(REMOVE ${link})
        file(CREATE_LINK ${destination} ${link} SYMBOLIC)
      endif()
    endif()
  endforeach()
  file(RENAME ${partial} ${SYSROOT})
endif()

set(problems "")
set(project ${WORK_DIR}/project)
make_npm_project(${project} ${PACKAGE})

# Runs COMMAND... on the machine, in the project; gives its output in
# `output`, or adds its failure to `problems` and gives "".
function(on_machine what)
  execute_process(COMMAND ${machine} ${ARGN} WORKING_DIRECTORY ${project} TIMEOUT 600
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  message(STATUS "${what}:\n${errors}${output}")
  if(NOT status EQUAL 0)
    set(problems "${problems}${what} failed (${status}):\n${errors}${output}\n" PARENT_SCOPE)
    set(output "" PARENT_SCOPE)
  else()
    set(output "${output}" PARENT_SCOPE)
  endif()
endfunction()

# The program that WHAT named, PROGRAM, lies in FOLDER and answers on the machine.
function(check_named what program folder)
  string(FIND "${program}" "${folder}/" at)
  if(NOT at EQUAL 0)
    set(problems "${problems}${what} named '${program}', not a program in ${folder}\n" PARENT_SCOPE)
    return()
  endif()
  check_answers("${what}, ${program}, on ${ARCHITECTURE}" ${machine} ${program})
  set(problems "${problems}" PARENT_SCOPE)
endfunction()

# One start of Node (seconds under the emulator) for both forms: an ES
# module of the project that requires the package too.
file(COPY ${CMAKE_CURRENT_LIST_DIR}/machine_runtimes/package_path.mjs DESTINATION ${project})
on_machine("${ARCHITECTURE}'s Node: its machine, and the package's path by import and by require" ${SYSROOT}/usr/bin/node
           ${project}/package_path.mjs)
if(output)
  check_named("${ARCHITECTURE}'s Node's path" "${output}" ${project}/node_modules/echo-child)
endif()

set(ENV{PIP_DISABLE_PIP_VERSION_CHECK} 1)
set(python ${SYSROOT}/usr/bin/python3)
set(installed ${WORK_DIR}/python)
on_machine("${ARCHITECTURE}'s pip installing echo-child from the release's files" ${python} -m pip install
           --no-index --no-cache-dir --only-binary :all: --root-user-action=ignore --find-links ${ARTIFACTS}
           --target ${installed} echo-child==${VERSION})
if(output)
  set(ENV{PYTHONPATH} ${installed})
  on_machine("${ARCHITECTURE}'s Python, echo_child.path()" ${python}
             ${CMAKE_CURRENT_LIST_DIR}/machine_runtimes/package_path.py)
  if(output)
    check_named("${ARCHITECTURE}'s pip's echo_child.path()" ${output} ${installed}/echo_child)
  endif()
endif()

if(problems)
  list(JOIN machine " " emulated)
  message(FATAL_ERROR "On Debian's ${ARCHITECTURE}, emulated by ${emulated}:\n${problems}")
endif()
