"""The build backend of echo_child's source distribution (PEP 517), and the
wheel that the release's wheels share with it. It needs Python's standard
library and a C++17 compiler only, so that pip builds offline and with no
build requirements: the program, compiled with the system's compiler, goes
into a wheel of the release's layout, in echo_child/bin/ (where
echo_child.path() finds it) and in the wheel's scripts (so that the
environment it is installed in has echo_child on its PATH)."""
import base64
import hashlib
import os
import shlex
import shutil
import subprocess
import sys
import sysconfig
import tempfile

import echo_child_archives as archives

# The unpacked source distribution: this folder's parent.
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NO_COMPILER = ("echo_child: no C++ compiler found to build the program from source: install one "
               "(Debian: apt-get install g++; macOS: xcode-select --install) or name it in CXX, then install again")


def read(path):
    with open(path, "rb") as file:
        return file.read()


def metadata(version, readme):
    """METADATA of the wheel, and PKG-INFO of the source distribution."""
    return ("Metadata-Version: 2.4\n"
            "Name: echo-child\n"
            "Version: " + version + "\n"
            "Summary: echo_child, the child process for testing code that starts processes; "
            "its path and a pytest fixture\n"
            "License-Expression: MIT\n"
            "License-File: LICENSE\n"
            "Classifier: Framework :: Pytest\n"
            "Requires-Python: >=3.7\n"
            "Description-Content-Type: text/markdown\n"
            "\n").encode() + readme


def dist_info(version):
    return "echo_child-" + version + ".dist-info/"


def metadata_files(version, python_dir, licence):
    """The dist-info's files but WHEEL and RECORD."""
    folder = dist_info(version)
    return {
        folder + "METADATA": metadata(version, read(os.path.join(python_dir, "README.md"))),
        folder + "entry_points.txt": b"[pytest11]\necho_child = echo_child.pytest_plugin\n",
        folder + "licenses/LICENSE": read(licence),
    }


def write_wheel(directory, version, tags, program, python_dir, licence, epoch):
    """The wheel of one program for the platforms TAGS (a list): the module
    echo_child from PYTHON_DIR, its pytest plugin and the program, in the
    layout and with the metadata pip installs. Returns its file name."""
    folder = dist_info(version)
    package = os.path.join(python_dir, "echo_child")
    files = {"echo_child/" + name: read(os.path.join(package, name))
             for name in sorted(os.listdir(package)) if name.endswith(".py")}
    name = os.path.basename(program)
    programs = ("echo_child/bin/" + name, "echo_child-" + version + ".data/scripts/" + name)
    for installed in programs:
        files[installed] = read(program)
    files.update(metadata_files(version, python_dir, licence))
    files[folder + "WHEEL"] = ("Wheel-Version: 1.0\n"
                               "Generator: echo_child_build\n"
                               "Root-Is-Purelib: false\n"
                               + "".join("Tag: py3-none-" + tag + "\n" for tag in tags)).encode()
    record = ""
    for path, data in sorted(files.items()):
        digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
        record += "%s,sha256=%s,%d\n" % (path, digest, len(data))
    record += folder + "RECORD,,\n"
    # The dist-info last, as the wheel format recommends, RECORD at its end.
    order = sorted(path for path in files if not path.startswith(folder))
    order += sorted(path for path in files if path.startswith(folder))
    files[folder + "RECORD"] = record.encode()
    order.append(folder + "RECORD")
    out = "echo_child-%s-py3-none-%s.whl" % (version, ".".join(tags))
    archives.write_zip(os.path.join(directory, out), [(path, files[path], path in programs) for path in order], epoch)
    return out


def write_sdist(directory, root, version, epoch):
    """The source distribution of the unpacked one in ROOT. Returns its file name."""
    name = "echo_child-" + version
    archives.write_tar_gz(os.path.join(directory, name + ".tar.gz"), archives.folder_entries(root, name), epoch)
    return name + ".tar.gz"


# What the unpacked source distribution says of itself.
def pkg_info():
    """Its PKG-INFO, which the release writes: packaging/python in the
    project's sources is only a part of the source distribution."""
    path = os.path.join(ROOT, "PKG-INFO")
    if not os.path.exists(path):
        sys.exit("echo_child: %s is not a source distribution, only the Python package's part of one; build the "
                 "Python package with `cmake --workflow --preset packages` in the project's sources and install "
                 "it from build/packages/artifacts/python (pip install --no-index --find-links "
                 "build/packages/artifacts/python echo-child)" % ROOT)
    return path


def version():
    for line in read(pkg_info()).decode().splitlines():
        if line.startswith("Version: "):
            return line[len("Version: "):]
    sys.exit("echo_child: PKG-INFO names no version")


def epoch():
    """The date of every file built: SOURCE_DATE_EPOCH, else the release's,
    which the source distribution's files carry."""
    return int(os.environ.get("SOURCE_DATE_EPOCH") or os.stat(pkg_info()).st_mtime)


def platform_tag():
    """This Python's platform, as pip names a wheel built for it alone."""
    return sysconfig.get_platform().replace("-", "_").replace(".", "_")


def program_build():
    """src/program_sources.txt: each key's words, by key."""
    keys = {}
    for line in read(os.path.join(ROOT, "src", "program_sources.txt")).decode().splitlines():
        words = line.split()
        if words and not words[0].startswith("#"):
            keys[words[0]] = words[1:]
    return keys


def compiler(build):
    if os.environ.get("CXX"):
        return shlex.split(os.environ["CXX"])
    for name in build["compilers"]:
        found = shutil.which(name)
        if found:
            return [found]
    sys.exit(NO_COMPILER)


def compile_program(out):
    """Builds the POSIX program into OUT: statically, as the project's own
    builds link it, where the system has a static C library (macOS has
    none)."""
    if sys.platform == "win32":
        sys.exit("echo_child: the source distribution builds the program on POSIX systems; on Windows, "
                 "install the win_amd64, win32 or win_arm64 wheel, or build it with CMake from the project's sources")
    src = os.path.join(ROOT, "src")
    build = program_build()
    sources = [os.path.join(src, name) for name in build["posix"]]
    # The version header, written from its template as the CMake build
    # writes it, beside the program.
    generated = os.path.dirname(os.path.abspath(out))
    template = read(os.path.join(src, "project_version.hpp.in")).decode()
    with open(os.path.join(generated, "project_version.hpp"), "w", encoding="utf-8") as file:
        file.write(template.replace("@PROJECT_VERSION@", version()))
    command = compiler(build) + ["-std=c++" + build["standard"][0]] + build["flags"] + ["-I" + src, "-I" + generated]
    command += shlex.split(os.environ.get("CXXFLAGS", "")) + sources + shlex.split(os.environ.get("LDFLAGS", ""))
    command += ["-o", out]
    attempts = [command + ["-static"], command] if sys.platform != "darwin" else [command]
    for attempt in attempts:
        print(" ".join(shlex.quote(part) for part in attempt), file=sys.stderr)
        try:
            result = subprocess.run(attempt, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, check=False)
        except OSError as error:
            sys.exit("echo_child: cannot run the C++ compiler %s: %s" % (attempt[0], error))
        sys.stderr.write(result.stdout.decode(errors="replace"))
        if result.returncode == 0:
            return
    sys.exit("echo_child: the C++ compiler could not build the program (above); it needs C++17")


# The PEP 517 hooks.
def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    for path, data in metadata_files(version(), ROOT, os.path.join(ROOT, "LICENSE")).items():
        path = os.path.join(metadata_directory, path)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as file:
            file.write(data)
    return dist_info(version()).rstrip("/")


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    with tempfile.TemporaryDirectory() as work:
        program = os.path.join(work, "echo_child")
        compile_program(program)
        return write_wheel(wheel_directory, version(), [platform_tag()], program, ROOT,
                           os.path.join(ROOT, "LICENSE"), epoch())


def build_sdist(sdist_directory, config_settings=None):
    return write_sdist(sdist_directory, ROOT, version(), epoch())
