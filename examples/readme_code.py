"""The code of the README and of docs/, taken as a user copies it.

Every fenced block with a language tag in a document is code to copy, and is
one of three kinds:
  - a whole program (python, js): copied into a file it runs as
    `python3 FILE CHILD` or `node FILE CHILD`; the tests run it, from the
    document, against echo_child and against each fault of the wrong child;
  - a pytest test (tagged `python pytest`): copied into a file of tests that
    pytest runs, the fixture `echo_child_path` giving CHILD, as the wheel's
    plugin gives the installed program; the tests run it against echo_child;
  - a part of a file of this repository: its first line is a comment that
    names the file by its path from the repository's top
    (`# examples/ctest-project/CMakeLists.txt`), and the lines after it
    stand in that file word for word, in one piece.
A program may name its file the same way when it is the whole file (the
lines after the comment are the file), and is then checked as well as run.
Blocks indented by four blanks are commands for a shell, output, and lines
to adapt with names of one's own. A link from one document to another file
of the repository (`[Releases](docs/releases.md#releases)`) must find the
file, and the heading it names there.

  readme_code.py check DOCUMENT...  the kinds, each part against its file,
                                    and the links
  readme_code.py programs DOCUMENT  the programs: one "INDEX KIND" a line,
                                    KIND python, js or pytest
  readme_code.py run DOCUMENT INDEX INTERPRETER CHILD
                                    the program INDEX, copied into a file of
                                    its own, run as INTERPRETER FILE CHILD
                                    (for a pytest test, INTERPRETER is pytest)
"""
import os
import re
import subprocess
import sys
import tempfile

PROGRAM_SUFFIXES = {"python": ".py", "js": ".js"}
# The paths that blocks name are from the top of the repository, this file's
# folder's parent.
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# A pytest test's stand-in for the wheel's plugin: the fixture gives the
# program under test.
CONFTEST = """import pytest


@pytest.fixture(scope="session")
def echo_child_path():
    return {child!r}
"""
NAMED_FILE = re.compile(r"(?:#|//) ([\w.-]+(?:/[\w.-]+)+)$")
LINK = re.compile(r"\[[^\]]+\]\(([^)\s]+)\)")


def blocks(readme):
    """(line number, info string, lines) of each fenced block."""
    found, block = [], None
    with open(readme, encoding="utf-8") as text:
        for number, line in enumerate(text.read().split("\n"), 1):
            if block is None and line.startswith("```"):
                block = (number, line[3:].strip(), [])
            elif block is not None and line.rstrip() == "```":
                found.append(block)
                block = None
            elif block is not None:
                block[2].append(line)
    if block is not None:
        sys.exit(f"{readme}:{block[0]}: a fenced block that never ends")
    return found


def stands_in(part, whole):
    return any(whole[start:start + len(part)] == part for start in range(len(whole) - len(part) + 1))


def kind(info):
    """A block's kind by its info string: its language, or pytest for a pytest test."""
    words = info.split()
    if words[:1] == ["python"] and "pytest" in words[1:]:
        return "pytest"
    return words[0] if words else ""


def named_file(lines):
    """The path a block's first line names, if it does, and that file's lines (None where it is missing)."""
    named = NAMED_FILE.match(lines[0]) if lines else None
    if not named:
        return None, None
    path = os.path.join(ROOT, named.group(1))
    if not os.path.isfile(path):
        return named.group(1), None
    with open(path, encoding="utf-8") as text:
        return named.group(1), text.read().removesuffix("\n").split("\n")


def prose(readme):
    """(line number, line) of each line outside the fenced blocks and the indented ones."""
    inside = False
    with open(readme, encoding="utf-8") as text:
        for number, line in enumerate(text.read().split("\n"), 1):
            if line.startswith("```"):
                inside = not inside
            elif not inside and not line.startswith("    "):
                yield number, line


def anchor(heading):
    """The anchor a Markdown renderer gives a heading: lower case, spaces as
    hyphens, no punctuation but hyphens and underscores."""
    return re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")


def link_faults(readme):
    faults = []
    for number, line in prose(readme):
        for target in LINK.findall(line):
            if re.match(r"[a-z]+:", target):
                continue
            path, _, heading = target.partition("#")
            path = os.path.normpath(os.path.join(os.path.dirname(readme), path)) if path else readme
            where = f"{readme}:{number}"
            if not os.path.exists(path):
                faults.append(f"{where}: links to {target}, and there is no {path}")
            elif heading and heading not in {anchor(text.lstrip("#")) for _, text in prose(path)
                                             if re.match(r"#+ ", text)}:
                faults.append(f"{where}: links to {target}, and {path} has no such heading")
    return faults


def check(readme):
    faults = link_faults(readme)
    for number, info, lines in blocks(readme):
        where = f"{readme}:{number}"
        language = kind(info)
        name, file_lines = named_file(lines)
        if not language:
            faults.append(f"{where}: a fenced block without a language tag: give it one, or indent it "
                          "by four blanks if it is a command, output or lines to adapt")
        elif name and file_lines is None:
            faults.append(f"{where}: names {name}, which does not exist")
        elif name and len(lines) < 2:
            faults.append(f"{where}: names {name} and shows nothing of it")
        elif name and not stands_in(lines[1:], file_lines):
            faults.append(f"{where}: its lines do not stand in {name} word for word")
        elif not name and language not in PROGRAM_SUFFIXES and language != "pytest":
            faults.append(f"{where}: a {language} block is no program the tests run: its first line "
                          "must name the file it stands in, as a comment")
    for fault in faults:
        print(fault, file=sys.stderr)
    return faults


def programs(readme):
    """The whole programs: python and js blocks that name no file, or name the file they are, and pytest tests."""
    found = []
    for index, (_, info, lines) in enumerate(blocks(readme)):
        language = kind(info)
        name, file_lines = named_file(lines)
        if language == "pytest" or (language in PROGRAM_SUFFIXES and (not name or lines[1:] == file_lines)):
            found.append((index, language, lines))
    return found


def run(readme, index, interpreter, child):
    program = next(((language, lines) for i, language, lines in programs(readme) if i == index), None)
    if program is None:
        sys.exit(f"{readme}: block {index} is no program now: configure again to find the programs anew")
    language, lines = program
    with tempfile.TemporaryDirectory() as directory:
        if language == "pytest":
            with open(os.path.join(directory, "conftest.py"), "w", encoding="utf-8") as file:
                file.write(CONFTEST.format(child=child))
            program = os.path.join(directory, "test_program.py")
            command = [interpreter, "-p", "no:cacheprovider", "-v", program]
        else:
            program = os.path.join(directory, "program" + PROGRAM_SUFFIXES[language])
            command = [interpreter, program, child]
        with open(program, "w", encoding="utf-8") as file:
            file.write("\n".join(lines) + "\n")
        return subprocess.run(command).returncode


if __name__ == "__main__":
    command, readme = sys.argv[1:3]
    if command == "check":
        faults = [fault for document in sys.argv[2:] for fault in check(document)]
        sys.exit(1 if faults else 0)
    elif command == "programs":
        for index, language, _ in programs(readme):
            print(index, language)
    elif command == "run":
        sys.exit(run(readme, int(sys.argv[3]), sys.argv[4], sys.argv[5]))
    else:
        sys.exit(__doc__)
