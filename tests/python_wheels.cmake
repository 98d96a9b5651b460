# Uses the release's wheel for this machine as a Python project would: a new
# virtual environment that sees Debian's pytest, the wheel installed by pip
# from the release's files with no index (pip picks the one whose tags fit
# this machine), and a small pytest suite that gets the program from the
# fixture echo_child_path, which the wheel's pytest11 entry point provides.
#   cmake -DARTIFACTS=... -DVERSION=... -DPYTHON=... -DWORK_DIR=... -P python_wheels.cmake

include(${CMAKE_CURRENT_LIST_DIR}/script_commands.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(venv ${WORK_DIR}/venv)
run(${PYTHON} -m venv --system-site-packages ${venv})
set(ENV{PIP_DISABLE_PIP_VERSION_CHECK} 1)
run(${venv}/bin/python -m pip install --no-index --no-cache-dir --only-binary :all: --find-links ${ARTIFACTS}
    echo-child==${VERSION})
message(STATUS "${output}")

file(MAKE_DIRECTORY ${WORK_DIR}/suite)
file(WRITE ${WORK_DIR}/suite/test_echo_child.py [[
import os
import subprocess
import sys

import echo_child


def test_the_fixture_is_the_installed_program(echo_child_path):
    assert echo_child_path == echo_child.path()
    assert echo_child_path.startswith(sys.prefix + os.sep)
    assert os.access(echo_child_path, os.X_OK)


def test_the_program_answers(echo_child_path):
    result = subprocess.run([echo_child_path, "one", "two"], input="hello\nexit\n",
                            capture_output=True, text=True, timeout=10)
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
            assert child.wait(timeout=10) == 0
        finally:
            child.kill()
]])
# Run from the suite's folder, which holds no conftest.py: the fixture can
# only come from the installed plugin.
execute_process(COMMAND ${venv}/bin/python -m pytest -p no:cacheprovider -v test_echo_child.py
                WORKING_DIRECTORY ${WORK_DIR}/suite TIMEOUT 120
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
message(STATUS "${output}")
if(NOT status EQUAL 0 OR NOT output MATCHES "3 passed")
  message(FATAL_ERROR "the pytest suite with the echo_child_path fixture failed (${status})")
endif()
