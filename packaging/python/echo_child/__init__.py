"""Where echo_child, the child process for testing code that starts
processes, is installed: path() returns the program this wheel carries."""
import os
import sys

__all__ = ["path"]

_PROGRAM = "echo_child.exe" if sys.platform == "win32" else "echo_child"


def path():
    """The installed echo_child program, as a path a test can start."""
    return os.path.join(os.path.dirname(os.path.abspath(__file__)), "bin", _PROGRAM)
