"""What the Python package's tests share. They use the release's Python
files as a Python project would: pip installs them, from the release's
Python folder with no index, into a new virtual environment that sees
Debian's pytest, and a small pytest suite (installed/) then takes the
program from the package's fixture. The build hands them, in the
environment, PYTHON_ARTIFACTS (the release's Python folder), VERSION,
SOURCE_DIR (the project's sources) and WORK_DIR (a folder of their own)."""
import os
import shutil
import subprocess
import sys

import pytest

ARTIFACTS = os.environ["PYTHON_ARTIFACTS"]
VERSION = os.environ["VERSION"]
SOURCE_DIR = os.environ["SOURCE_DIR"]
WORK_DIR = os.environ["WORK_DIR"]
FROM_RELEASE = ["--no-index", "--find-links", ARTIFACTS]
REQUIREMENT = "echo-child==" + VERSION
TIMEOUT = 240  # ends a hang only


def run(*command, check=True, env=None, cwd=WORK_DIR):
    """Runs COMMAND, its output and errors together, with the variables of
    ENV set (None: unset); fails the test on a failure unless CHECK is
    false."""
    environment = dict(os.environ, PIP_DISABLE_PIP_VERSION_CHECK="1", PIP_NO_CACHE_DIR="1")
    for name, value in (env or {}).items():
        if value is None:
            environment.pop(name, None)
        else:
            environment[name] = value
    result = subprocess.run(command, cwd=cwd, env=environment, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True, timeout=TIMEOUT, check=False)
    print(result.stdout)
    if check:
        assert result.returncode == 0, "failed (%d): %s\n%s" % (result.returncode, command, result.stdout)
    return result


@pytest.fixture(scope="module")
def work_dir(request):
    """WORK_DIR/MODULE, new."""
    folder = os.path.join(WORK_DIR, request.module.__name__)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder


@pytest.fixture(scope="module")
def venv(work_dir):
    """The python of a new virtual environment that sees Debian's pytest."""
    folder = os.path.join(work_dir, "venv")
    run(sys.executable, "-m", "venv", "--system-site-packages", folder)
    return os.path.join(folder, "bin", "python")


def run_installed_suite(python, work_dir):
    """Runs installed/ with the environment's pytest from a folder of its
    own, which holds no conftest.py: the fixture can only come from the
    installed plugin; the environment's scripts on the PATH, as activating
    it puts them."""
    suite = os.path.join(work_dir, "suite")
    shutil.copytree(os.path.join(os.path.dirname(__file__), "installed"), suite)
    bin_folder = os.path.dirname(python)
    result = run(python, "-m", "pytest", "-p", "no:cacheprovider", "-v", "test_installed.py", cwd=suite,
                 env={"PATH": bin_folder + os.pathsep + os.environ["PATH"]})
    assert "4 passed" in result.stdout
