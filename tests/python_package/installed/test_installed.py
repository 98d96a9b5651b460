"""Run in the environment the package is installed in, from a folder with
no conftest.py: echo_child_path comes from the package's pytest11 entry
point."""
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
