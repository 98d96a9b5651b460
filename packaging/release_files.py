"""Writes the release's archives so that one commit always gives the same
bytes (echo_child_archives.py): entries sorted by name, every date the
version's (SOURCE_DATE_EPOCH, from its CHANGELOG.md heading).

  release_files.py archive OUT.tar.gz|OUT.zip FOLDER
      FOLDER and what it holds, under FOLDER's name.
  release_files.py pe-date PROGRAM.exe
      Dates the Windows program's header with SOURCE_DATE_EPOCH in place
      of the link's time.
  release_files.py packages TABLE PROGRAMS VERSION SOURCE_DIR NPM_DIR PYTHON_DIR
      In NPM_DIR the npm package echo-child-VERSION.tgz, with the program of
      each target of TABLE (targets.txt) that Node has a name for; in
      PYTHON_DIR a Python wheel for each target with wheel tags, and the
      source distribution. PROGRAMS holds a line per target: its release
      leg, SYSTEM-NAME, and its program file.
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


def read_table(path):
    """The targets of targets.txt, each a dict of its fields by column
    name, "" for "-"."""
    columns = None
    targets = []
    with open(path, encoding="utf-8") as file:
        for line in file:
            fields = line.split()
            if not fields or fields[0].startswith("#"):
                continue
            if columns is None:
                columns = fields
            elif len(fields) != len(columns):
                sys.exit("%s: the line '%s' has %d fields, its header names %d columns"
                         % (path, line.strip(), len(fields), len(columns)))
            else:
                targets.append({column: "" if field == "-" else field for column, field in zip(columns, fields)})
    return targets


def read_targets(table, programs_file):
    """The table's targets, each with its leg and the path of its program."""
    programs = {}
    with open(programs_file, encoding="utf-8") as file:
        for line in file:
            if line.strip():
                leg, program = line.split()
                programs[leg] = program
    targets = read_table(table)
    for target in targets:
        target["leg"] = target["system"] + "-" + target["name"]
        target["program"] = programs[target["leg"]]
    return targets


def npm_key(target):
    """The key of the target's program in programs.json, which index.js
    looks up: PLATFORM-ARCH, and -ENDIANNESS where Node's arch names two
    byte orders."""
    key = target["node_platform"] + "-" + target["node_arch"]
    if target["node_endianness"]:
        key += "-" + target["node_endianness"]
    return key


def npm_package(targets, version, source, out):
    """package/ as npm packs it: package.json, the module, its types, its
    command, and bin/PLATFORM-ARCH/PROGRAM for each target."""
    npm = os.path.join(source, "packaging", "npm")
    modules = ["index.js", "index.mjs", "index.d.ts", "index.d.mts", "cli.js"]
    manifest = {
        "name": "echo-child",
        "version": version,
        "description": "echo_child, the child process for testing code that starts processes, "
                       "built for each platform; its path for this one",
        "license": "MIT",
        "main": "index.js",
        "types": "index.d.ts",
        "bin": {"echo-child": "cli.js"},
        "exports": {
            ".": {
                "import": {"types": "./index.d.mts", "default": "./index.mjs"},
                "require": {"types": "./index.d.ts", "default": "./index.js"},
            },
            "./package.json": "./package.json",
        },
        # The node: names of the built-in modules.
        "engines": {"node": ">=14.18"},
        "files": modules + ["programs.json", "bin/"],
    }
    programs = {}
    entries = []
    for target in (target for target in targets if target["node_platform"]):
        key = npm_key(target)
        name = "bin/" + key + "/" + os.path.basename(target["program"])
        programs[key] = name
        entries.append(("package/" + name, read(target["program"]), True))
    text = {
        "package.json": json.dumps(manifest, indent=2) + "\n",
        "programs.json": json.dumps(dict(sorted(programs.items())), indent=2) + "\n",
    }
    for name, content in text.items():
        entries.append(("package/" + name, content.encode(), False))
    for name in modules + ["README.md"]:
        entries.append(("package/" + name, read(os.path.join(npm, name)), name == "cli.js"))
    entries.append(("package/LICENSE", read(os.path.join(source, "LICENSE")), False))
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
    elif arguments[:1] == ["packages"] and len(arguments) == 7:
        table, programs, version, source, npm_out, python_out = arguments[1:]
        targets = read_targets(table, programs)
        for out in (npm_out, python_out):
            os.makedirs(out, exist_ok=True)
        npm_package(targets, version, source, npm_out)
        for target in targets:
            if target["wheel_tags"]:
                echo_child_build.write_wheel(python_out, version, target["wheel_tags"].split("."), target["program"],
                                             PYTHON_PACKAGING, os.path.join(source, "LICENSE"), EPOCH)
        sdist(version, source, python_out)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
