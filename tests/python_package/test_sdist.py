"""pip builds the program from the source distribution with this machine's
C++ compiler, as where no wheel fits."""
import hashlib
import os
import sys
import tarfile

import pytest

from conftest import ARTIFACTS, FROM_RELEASE, REQUIREMENT, SOURCE_DIR, VERSION, run, run_installed_suite

SDIST = "echo_child-%s.tar.gz" % VERSION
FROM_SOURCE = FROM_RELEASE + ["--no-binary", "echo-child", REQUIREMENT]


def sha256(path):
    with open(path, "rb") as file:
        return hashlib.sha256(file.read()).hexdigest()


def test_a_pip_for_macos_finds_the_sdist_and_only_it(venv, work_dir):
    folder = os.path.join(work_dir, "macos")
    run(venv, "-m", "pip", "download", "--no-deps", "--platform", "macosx_11_0_arm64", "--dest", folder,
        *FROM_RELEASE, REQUIREMENT)
    assert os.listdir(folder) == [SDIST]


def test_build_sdist_in_the_unpacked_sdist_gives_the_same_bytes(work_dir):
    """The backend's build_sdist, as a build front end calls it in the
    unpacked source distribution."""
    unpacked = os.path.join(work_dir, "unpacked")
    with tarfile.open(os.path.join(ARTIFACTS, SDIST)) as sdist:
        sdist.extractall(unpacked)
    again = os.path.join(work_dir, "sdist-again")
    os.makedirs(again)
    run(sys.executable, "-c", "import sys\nsys.path.insert(0, 'build_backend')\n"
        "import echo_child_build\necho_child_build.build_sdist(sys.argv[1])", again,
        cwd=os.path.join(unpacked, "echo_child-" + VERSION), env={"SOURCE_DATE_EPOCH": None})
    assert sha256(os.path.join(again, SDIST)) == sha256(os.path.join(ARTIFACTS, SDIST))


def test_with_no_compiler_the_build_says_what_to_install(venv, work_dir):
    result = run(venv, "-m", "pip", "install", *FROM_SOURCE, check=False,
                 env={"CXX": None, "PATH": os.path.join(work_dir, "no-compiler")})
    assert result.returncode != 0
    assert "no C++ compiler found to build the program from source: install one" in result.stdout


@pytest.mark.parametrize("compiler", ["g++", "clang++"])
def test_it_builds_as_strict_posix(venv, work_dir, compiler):
    """As on a POSIX system other than Linux: no _GNU_SOURCE, no warning."""
    run(venv, "-m", "pip", "wheel", "--no-deps", "--wheel-dir", os.path.join(work_dir, "strict-" + compiler),
        *FROM_SOURCE, env={"CXX": compiler,
                           "CXXFLAGS": "-U_GNU_SOURCE -D_POSIX_C_SOURCE=200809L -Wall -Wextra -Wpedantic -Werror"})


def test_the_sdist_installed_serves_a_test_suite(venv, work_dir):
    run(venv, "-m", "pip", "install", *FROM_SOURCE)
    run_installed_suite(venv, work_dir)


def test_the_source_tree_is_no_sdist_and_says_so(venv):
    """packaging/python is only the Python package's part of a source
    distribution: pip given it stops with a message, not a traceback."""
    result = run(venv, "-m", "pip", "install", "--no-index", os.path.join(SOURCE_DIR, "packaging", "python"),
                 check=False)
    assert result.returncode != 0
    assert "is not a source distribution" in result.stdout
    assert "--preset packages" in result.stdout
    assert "Traceback" not in result.stdout
