"""Writes the release's archives so that one commit always gives the same
bytes (echo_child_archives.py): entries sorted by name, every date the
version's (SOURCE_DATE_EPOCH, from its CHANGELOG.md heading).

  release_files.py archive OUT.tar.gz|OUT.zip FOLDER
      FOLDER and what it holds, under FOLDER's name.
  release_files.py pe-date PROGRAM.exe
      Dates the Windows program's header with SOURCE_DATE_EPOCH in place
      of the link's time.
  release_files.py packages LEGS VERSION SOURCE_DIR NPM_DIR PYTHON_DIR
      In NPM_DIR the npm package echo-child-VERSION.tgz, with the program of
      each leg that has a key in it; in PYTHON_DIR a Python wheel for each
      leg with wheel tags, and the source distribution. LEGS holds a line
      per release leg, as packaging/release.cmake writes it from
      targets.txt: its name, SYSTEM-NAME, its program file, its program's
      key in the npm package's programs.json and its wheel tags joined by
      dots ("-" for no key, no tags).
"""
import json
import os
import shutil
import struct
import sys
import tempfile

# The archives and the wheel are the source distribution's own code; read
# from the source tree, which keeps no byte-code cache.
PYTHON_PACKAGING = os.path.join(os.path.dirname(os.path.abspath(__file__)), "python")
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(PYTHON_PACKAGING, "build_backend"))
import echo_child_archives as archives  # noqa: E402
import echo_child_build  # noqa: E402
from echo_child_build import read  # noqa: E402

EPOCH = int(os.environ["SOURCE_DATE_EPOCH"])


def archive(out, folder):
    entries = archives.folder_entries(folder, os.path.basename(os.path.normpath(folder)))
    (archives.write_zip if out.endswith(".zip") else archives.write_tar_gz)(out, entries, EPOCH)


def pe_date(path):
    """Writes SOURCE_DATE_EPOCH into the COFF header's TimeDateStamp where the
    link left another date. Refuses to where the header has a checksum (0 is
    none), which the new date would make wrong, or the program a debug
    directory, whose entries carry dates of their own: GNU strip dates the
    x86 programs, with their checksum, itself, and Zig links the arm64 one
    with neither."""
    with open(path, "r+b") as file:
        image = bytearray(file.read())
        (header,) = struct.unpack_from("<I", image, 0x3C)  # e_lfanew
        if image[header:header + 4] != b"PE\0\0":
            sys.exit("%s: not a PE program" % path)
        (date,) = struct.unpack_from("<I", image, header + 8)
        if date == EPOCH:
            return
        optional = header + 24
        (magic,) = struct.unpack_from("<H", image, optional)
        (checksum,) = struct.unpack_from("<I", image, optional + 64)
        # The debug directory: data directory 6, after the 96 (PE32) or 112
        # (PE32+) bytes of the optional header's fixed fields.
        debug = optional + (96 if magic == 0x10B else 112) + 6 * 8
        (debug_address, debug_size) = struct.unpack_from("<II", image, debug)
        if checksum or debug_size:
            sys.exit("%s: the header has a checksum (%#x) or a debug directory (%d bytes at %#x), "
                     "which a new date would leave stale" % (path, checksum, debug_size, debug_address))
        struct.pack_into("<I", image, header + 8, EPOCH)
        file.seek(0)
        file.write(image)


def read_legs(path):
    """The release's legs, each a dict of its name, program, npm key ("" for
    none) and list of wheel tags."""
    legs = []
    with open(path, encoding="utf-8") as file:
        for line in file:
            if line.strip():
                name, program, npm_key, wheel_tags = line.split()
                legs.append({"name": name, "program": program, "npm_key": "" if npm_key == "-" else npm_key,
                             "wheel_tags": [] if wheel_tags == "-" else wheel_tags.split(".")})
    return legs


def npm_package(legs, version, source, out):
    """package/ as npm packs it: package.json, the module, its types, its
    command, bin/PLATFORM-ARCH/PROGRAM for each target, and the program's
    sources in src/, which its install builds where it has no program for
    the machine."""
    npm = os.path.join(source, "packaging", "npm")
    modules = ["index.js", "index.mjs", "index.d.ts", "index.d.mts", "cli.js", "programs.js", "install.js"]
    manifest = {
        "name": "echo-child",
        "version": version,
        "description": "echo_child, the child process for testing code that starts processes, "
                       "built for each platform; its path for this one",
        "license": "MIT",
        "main": "index.js",
        "types": "index.d.ts",
        "bin": {"echo-child": "cli.js"},
        "scripts": {"install": "node install.js"},
        "exports": {
            ".": {
                "import": {"types": "./index.d.mts", "default": "./index.mjs"},
                "require": {"types": "./index.d.ts", "default": "./index.js"},
            },
            "./package.json": "./package.json",
        },
        # The node: names of the built-in modules.
        "engines": {"node": ">=14.18"},
        "files": modules + ["programs.json", "bin/", "src/"],
    }
    programs = {}
    entries = []
    for leg in (leg for leg in legs if leg["npm_key"]):
        name = "bin/" + leg["npm_key"] + "/" + os.path.basename(leg["program"])
        programs[leg["npm_key"]] = name
        entries.append(("package/" + name, read(leg["program"]), True))
    text = {
        "package.json": json.dumps(manifest, indent=2) + "\n",
        "programs.json": json.dumps(dict(sorted(programs.items())), indent=2) + "\n",
    }
    for name, content in text.items():
        entries.append(("package/" + name, content.encode(), False))
    for name in modules + ["README.md"]:
        entries.append(("package/" + name, read(os.path.join(npm, name)), name == "cli.js"))
    entries.append(("package/LICENSE", read(os.path.join(source, "LICENSE")), False))
    entries += [entry for entry in archives.folder_entries(os.path.join(source, "src"), "package/src") if entry[1] is not None]
    archives.write_tar_gz(os.path.join(out, "echo-child-" + version + ".tgz"), archives.by_name(entries), EPOCH)


def sdist(version, source, out):
    """The source distribution: the Python package, its build backend, and
    the program's sources, which the backend builds into a wheel where pip
    takes none of the release's."""
    with tempfile.TemporaryDirectory() as work:
        root = os.path.join(work, "sdist")
        shutil.copytree(PYTHON_PACKAGING, root, ignore=shutil.ignore_patterns("__pycache__"))
        shutil.copytree(os.path.join(source, "src"), os.path.join(root, "src"))
        shutil.copyfile(os.path.join(source, "LICENSE"), os.path.join(root, "LICENSE"))
        with open(os.path.join(root, "PKG-INFO"), "wb") as file:
            file.write(echo_child_build.metadata(version, read(os.path.join(PYTHON_PACKAGING, "README.md"))))
        echo_child_build.write_sdist(out, root, version, EPOCH)


def main(arguments):
    if arguments[:1] == ["archive"] and len(arguments) == 3:
        archive(arguments[1], arguments[2])
    elif arguments[:1] == ["pe-date"] and len(arguments) == 2:
        pe_date(arguments[1])
    elif arguments[:1] == ["packages"] and len(arguments) == 6:
        legs_file, version, source, npm_out, python_out = arguments[1:]
        legs = read_legs(legs_file)
        for out in (npm_out, python_out):
            os.makedirs(out, exist_ok=True)
        npm_package(legs, version, source, npm_out)
        for leg in legs:
            if leg["wheel_tags"]:
                echo_child_build.write_wheel(python_out, version, leg["wheel_tags"], leg["program"],
                                             PYTHON_PACKAGING, os.path.join(source, "LICENSE"), EPOCH)
        sdist(version, source, python_out)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
