# Uses the release's Python package as a Python project would, in a new
# virtual environment that sees Debian's pytest, installed by pip from the
# release's Python folder with no index. FORM wheel: pip takes this
# machine's wheel. FORM sdist: pip builds the program from the source
# distribution with this machine's C++ compiler, as where no wheel fits;
# its build_sdist hook makes it again, byte for byte; it also builds with
# g++ and with clang++ as
# on a POSIX system other than Linux (strict POSIX, no _GNU_SOURCE, no
# warning); a pip for another system (macOS) finds it, and only it, in the
# folder; and with no compiler, the build says what to do. Either way a
# small pytest suite then gets the program from the fixture echo_child_path,
# which the package's pytest11 entry point provides, and finds the same
# program as echo_child on the environment's PATH.
#   cmake -DPYTHON_ARTIFACTS=... -DFORM=wheel|sdist -DVERSION=... -DPYTHON=... -DSOURCE_DIR=... -DWORK_DIR=...
#         -P python_package.cmake

include(${CMAKE_CURRENT_LIST_DIR}/script_commands.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(venv ${WORK_DIR}/venv)
run(${PYTHON} -m venv --system-site-packages ${venv})
set(ENV{PIP_DISABLE_PIP_VERSION_CHECK} 1)
set(ENV{PIP_NO_CACHE_DIR} 1)
set(from_release --no-index --find-links ${PYTHON_ARTIFACTS})

if(FORM STREQUAL "wheel")
  run(${venv}/bin/python -m pip install ${from_release} --only-binary :all: echo-child==${VERSION})
  message(STATUS "${output}")
else()
  set(sdist echo_child-${VERSION}.tar.gz)
  run(${venv}/bin/python -m pip download --no-deps --platform macosx_11_0_arm64 --dest ${WORK_DIR}/macos
      ${from_release} echo-child==${VERSION})
  file(GLOB downloaded RELATIVE ${WORK_DIR}/macos ${WORK_DIR}/macos/*)
  if(NOT downloaded STREQUAL sdist)
    message(FATAL_ERROR "a pip for macOS should find ${sdist} in ${PYTHON_ARTIFACTS}; it took: ${downloaded}")
  endif()

  # The backend's build_sdist, as a build front end calls it in the unpacked
  # source distribution, gives back the same bytes.
  file(MAKE_DIRECTORY ${WORK_DIR}/unpacked ${WORK_DIR}/sdist-again)
  run(${CMAKE_COMMAND} -E chdir ${WORK_DIR}/unpacked ${CMAKE_COMMAND} -E tar xf ${PYTHON_ARTIFACTS}/${sdist})
  run(${CMAKE_COMMAND} -E chdir ${WORK_DIR}/unpacked/echo_child-${VERSION} ${CMAKE_COMMAND} -E env --unset=SOURCE_DATE_EPOCH
      ${PYTHON} -c "import sys\nsys.path.insert(0, 'build_backend')\nimport echo_child_build\necho_child_build.build_sdist(sys.argv[1])"
      ${WORK_DIR}/sdist-again)
  file(SHA256 ${PYTHON_ARTIFACTS}/${sdist} first)
  file(SHA256 ${WORK_DIR}/sdist-again/${sdist} again)
  if(NOT first STREQUAL again)
    message(FATAL_ERROR "the source distribution's build_sdist made another ${sdist}")
  endif()

  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=CXX PATH=${WORK_DIR}/no-compiler
                          ${venv}/bin/python -m pip install ${from_release} --no-binary echo-child echo-child==${VERSION}
                  WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(status EQUAL 0 OR NOT output MATCHES "no C\\+\\+ compiler found to build the program from source: install one")
    message(FATAL_ERROR "with no C++ compiler, pip should fail saying what to do (${status}):\n${output}")
  endif()

  foreach(compiler g++ clang++)
    run(${CMAKE_COMMAND} -E env CXX=${compiler} "CXXFLAGS=-U_GNU_SOURCE -D_POSIX_C_SOURCE=200809L -Wall -Wextra -Wpedantic -Werror"
        ${venv}/bin/python -m pip wheel --no-deps --wheel-dir ${WORK_DIR}/strict-${compiler}
        ${from_release} --no-binary echo-child echo-child==${VERSION})
    message(STATUS "strict POSIX, ${compiler}: ${output}")
  endforeach()

  run(${venv}/bin/python -m pip install ${from_release} --no-binary echo-child echo-child==${VERSION})
  message(STATUS "${output}")
endif()

file(MAKE_DIRECTORY ${WORK_DIR}/suite)
file(WRITE ${WORK_DIR}/suite/test_echo_child.py [[
import os
import shutil
import subprocess
import sys

import echo_child


def test_the_fixture_is_the_installed_program(echo_child_path):
    assert echo_child_path == echo_child.path()
    assert echo_child_path.startswith(sys.prefix + os.sep)
    assert os.access(echo_child_path, os.X_OK)


def test_the_command_on_the_path_is_the_program(echo_child_path):
    command = shutil.which("echo_child")
    assert command == os.path.join(sys.prefix, "bin", "echo_child")
    with open(command, "rb") as on_path, open(echo_child_path, "rb") as in_package:
        assert on_path.read() == in_package.read()


def test_the_program_answers(echo_child_path):
    for program in (echo_child_path, "echo_child"):
        result = subprocess.run([program, "one", "two"], input="hello\nexit\n",
                                capture_output=True, text=True, timeout=60)
        assert result.returncode == 0
        assert result.stderr == "stderr output\n"
        assert result.stdout == "argc=3\nExit to exit\nChild echoing [hello]\nChild echoing [exit]\nChild stopping\n"


def test_lockstep(echo_child_path):
    with subprocess.Popen([echo_child_path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, text=True) as child:
        try:
            assert child.stdout.readline() == "argc=1\n"
            assert child.stdout.readline() == "Exit to exit\n"
            child.stdin.write("hello\n")
            child.stdin.flush()
            assert child.stdout.readline() == "Child echoing [hello]\n"
            child.stdin.write("exit\n")
            child.stdin.flush()
            assert child.wait(timeout=60) == 0
        finally:
            child.kill()
]])
# Run from the suite's folder, which holds no conftest.py: the fixture can
# only come from the installed plugin; the environment's scripts on the
# PATH, as activating it puts them.
execute_process(COMMAND ${CMAKE_COMMAND} -E env "PATH=${venv}/bin:$ENV{PATH}"
                        ${venv}/bin/python -m pytest -p no:cacheprovider -v test_echo_child.py
                WORKING_DIRECTORY ${WORK_DIR}/suite TIMEOUT 120
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
message(STATUS "${output}")
if(NOT status EQUAL 0 OR NOT output MATCHES "4 passed")
  message(FATAL_ERROR "the pytest suite with the echo_child_path fixture failed (${status})")
endif()
