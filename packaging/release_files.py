"""Writes the release's archives so that one commit always gives the same
bytes: entries sorted by name, every date the version's (SOURCE_DATE_EPOCH,
from its CHANGELOG.md heading), no owner, modes 0755 or 0644 only.

  release_files.py archive OUT.tar.gz|OUT.zip FOLDER
      FOLDER and what it holds, under FOLDER's name.
  release_files.py packages TABLE PROGRAMS VERSION SOURCE_DIR ARTIFACTS
      The npm package echo-child-VERSION.tgz, with the program of each
      target of TABLE (targets.txt) that Node has a name for, and a Python
      wheel for each target with wheel tags. PROGRAMS holds a line per
      target: its release leg, SYSTEM-NAME, and its program file.
"""
import base64
import gzip
import hashlib
import io
import json
import os
import sys
import tarfile
import time
import zipfile

EPOCH = int(os.environ["SOURCE_DATE_EPOCH"])


def mode_of(executable):
    return 0o755 if executable else 0o644


# An archive's entries are (name, bytes or None for a folder, executable),
# written in the order given.
def by_name(entries):
    return sorted(entries, key=lambda entry: entry[0])


def folder_entries(folder, prefix):
    """The entries of FOLDER and everything in it, under PREFIX, sorted."""
    entries = [(prefix, None, True)]
    for root, folders, files in os.walk(folder):
        for name in folders + files:
            path = os.path.join(root, name)
            archived = prefix + "/" + os.path.relpath(path, folder).replace(os.sep, "/")
            if os.path.isdir(path):
                entries.append((archived, None, True))
            else:
                with open(path, "rb") as file:
                    entries.append((archived, file.read(), os.access(path, os.X_OK)))
    return by_name(entries)


def write_tar_gz(out, entries):
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w", format=tarfile.PAX_FORMAT) as tar:
        for name, data, executable in entries:
            info = tarfile.TarInfo(name)
            info.mtime = EPOCH
            info.mode = mode_of(executable)
            if data is None:
                info.type = tarfile.DIRTYPE
                tar.addfile(info)
            else:
                info.size = len(data)
                tar.addfile(info, io.BytesIO(data))
    with open(out, "wb") as file:
        # No file name and no date in the gzip header.
        with gzip.GzipFile(filename="", mode="wb", fileobj=file, compresslevel=9, mtime=0) as compressed:
            compressed.write(buffer.getvalue())


def write_zip(out, entries):
    date = time.gmtime(EPOCH)[:6]
    with zipfile.ZipFile(out, "w") as archive:
        for name, data, executable in entries:
            info = zipfile.ZipInfo(name + "/" if data is None else name, date_time=date)
            info.create_system = 3  # Unix, for the modes in external_attr
            if data is None:
                info.external_attr = (0o40000 | 0o755) << 16 | 0x10
                archive.writestr(info, b"")
            else:
                info.external_attr = (0o100000 | mode_of(executable)) << 16
                info.compress_type = zipfile.ZIP_DEFLATED
                archive.writestr(info, data, compresslevel=9)


def archive(out, folder):
    entries = folder_entries(folder, os.path.basename(os.path.normpath(folder)))
    (write_zip if out.endswith(".zip") else write_tar_gz)(out, entries)


def read(path):
    with open(path, "rb") as file:
        return file.read()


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


def npm_package(targets, version, source, artifacts):
    """package/ as npm packs it: package.json, the module, its types, and
    bin/PLATFORM-ARCH/PROGRAM for each target."""
    npm = os.path.join(source, "packaging", "npm")
    manifest = {
        "name": "echo-child",
        "version": version,
        "description": "echo_child, the child process for testing code that starts processes, "
                       "built for each platform; its path for this one",
        "license": "MIT",
        "main": "index.js",
        "types": "index.d.ts",
        "exports": {".": {"types": "./index.d.ts", "import": "./index.mjs", "require": "./index.js"}},
        "files": ["index.js", "index.mjs", "index.d.ts", "programs.json", "bin/"],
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
    for name in ("index.js", "index.mjs", "index.d.ts", "README.md"):
        entries.append(("package/" + name, read(os.path.join(npm, name)), False))
    entries.append(("package/LICENSE", read(os.path.join(source, "LICENSE")), False))
    write_tar_gz(os.path.join(artifacts, "echo-child-" + version + ".tgz"), by_name(entries))


def wheel(target, version, source, artifacts):
    """The wheel of one target: the module echo_child, its pytest plugin and
    the program, in the layout and with the metadata pip installs."""
    python = os.path.join(source, "packaging", "python")
    dist_info = "echo_child-" + version + ".dist-info/"
    tags = target["wheel_tags"].split(".")
    files = {
        "echo_child/__init__.py": read(os.path.join(python, "echo_child", "__init__.py")),
        "echo_child/pytest_plugin.py": read(os.path.join(python, "echo_child", "pytest_plugin.py")),
        "echo_child/bin/" + os.path.basename(target["program"]): read(target["program"]),
        dist_info + "METADATA": (
            "Metadata-Version: 2.1\n"
            "Name: echo-child\n"
            "Version: " + version + "\n"
            "Summary: echo_child, the child process for testing code that starts processes; "
            "its path and a pytest fixture\n"
            "License: MIT\n"
            "Classifier: Framework :: Pytest\n"
            "Classifier: License :: OSI Approved :: MIT License\n"
            "Requires-Python: >=3.7\n"
            "License-File: LICENSE\n"
            "Description-Content-Type: text/markdown\n"
            "\n").encode() + read(os.path.join(python, "README.md")),
        dist_info + "WHEEL": ("Wheel-Version: 1.0\n"
                              "Generator: echo_child release_files.py\n"
                              "Root-Is-Purelib: false\n"
                              + "".join("Tag: py3-none-" + tag + "\n" for tag in tags)).encode(),
        dist_info + "entry_points.txt": b"[pytest11]\necho_child = echo_child.pytest_plugin\n",
        dist_info + "LICENSE": read(os.path.join(source, "LICENSE")),
    }
    record = ""
    for name, data in sorted(files.items()):
        digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
        record += "%s,sha256=%s,%d\n" % (name, digest, len(data))
    record += dist_info + "RECORD,,\n"
    files[dist_info + "RECORD"] = record.encode()
    program = "echo_child/bin/" + os.path.basename(target["program"])
    # The dist-info last, as the wheel format recommends, RECORD at its end.
    order = sorted(name for name in files if not name.startswith(dist_info))
    order += sorted(name for name in files if name.startswith(dist_info) and not name.endswith("RECORD"))
    order.append(dist_info + "RECORD")
    out = os.path.join(artifacts, "echo_child-%s-py3-none-%s.whl" % (version, target["wheel_tags"]))
    write_zip(out, [(name, files[name], name == program) for name in order])


def main(arguments):
    if arguments[:1] == ["archive"] and len(arguments) == 3:
        archive(arguments[1], arguments[2])
    elif arguments[:1] == ["packages"] and len(arguments) == 6:
        table, programs, version, source, artifacts = arguments[1:]
        targets = read_targets(table, programs)
        npm_package(targets, version, source, artifacts)
        for target in targets:
            if target["wheel_tags"]:
                wheel(target, version, source, artifacts)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
