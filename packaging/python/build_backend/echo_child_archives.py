"""Archives that one set of files always turns into the same bytes: entries
in the order given, every date EPOCH's, no owner, modes 0755 or 0644 only.
An entry is (name, bytes, or None for a folder, executable)."""
import gzip
import io
import os
import tarfile
import time
import zipfile


def mode_of(executable):
    return 0o755 if executable else 0o644


def by_name(entries):
    return sorted(entries, key=lambda entry: entry[0])


def folder_entries(folder, prefix):
    """The entries of FOLDER and everything in it, under PREFIX, sorted;
    Python's byte-code caches left out."""
    entries = [(prefix, None, True)]
    for root, folders, files in os.walk(folder):
        folders[:] = [name for name in folders if name != "__pycache__"]
        for name in folders + files:
            path = os.path.join(root, name)
            archived = prefix + "/" + os.path.relpath(path, folder).replace(os.sep, "/")
            if os.path.isdir(path):
                entries.append((archived, None, True))
            else:
                with open(path, "rb") as file:
                    entries.append((archived, file.read(), os.access(path, os.X_OK)))
    return by_name(entries)


def write_tar_gz(out, entries, epoch):
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w", format=tarfile.PAX_FORMAT) as tar:
        for name, data, executable in entries:
            info = tarfile.TarInfo(name)
            info.mtime = epoch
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


def write_zip(out, entries, epoch):
    date = time.gmtime(epoch)[:6]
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
