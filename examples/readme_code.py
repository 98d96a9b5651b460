"""The README's code, taken as a user copies it.

Every fenced block with a language tag in README.md is code to copy, and is
one of two kinds:
  - a whole program (python, js): copied into a file it runs as
    `python3 FILE CHILD` or `node FILE CHILD`; the tests run it, from the
    README, against echo_child and against each fault of the wrong child;
  - a part of a file of this repository: its first line is a comment that
    names the file (`# examples/ctest-project/CMakeLists.txt`), and the lines
    after it stand in that file word for word, in one piece.
A program may name its file the same way when it is the whole file (the
lines after the comment are the file), and is then checked as well as run.
Blocks indented by four blanks are commands for a shell, output, and lines
to adapt with names of one's own.

  readme_code.py check README       the kinds, and each part against its file
  readme_code.py programs README    the programs: one "INDEX LANGUAGE" a line
  readme_code.py run README INDEX INTERPRETER CHILD
                                    the program INDEX, copied into a file of
                                    its own, run as INTERPRETER FILE CHILD
"""
import os
import re
import subprocess
import sys
import tempfile

PROGRAM_SUFFIXES = {"python": ".py", "js": ".js"}
NAMED_FILE = re.compile(r"(?:#|//) ([\w.-]+(?:/[\w.-]+)+)$")


def blocks(readme):
    """(line number, language tag, lines) of each fenced block."""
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


def named_file(root, lines):
    """The path a block's first line names, if it does, and that file's lines (None where it is missing)."""
    named = NAMED_FILE.match(lines[0]) if lines else None
    if not named:
        return None, None
    path = os.path.join(root, named.group(1))
    if not os.path.isfile(path):
        return named.group(1), None
    with open(path, encoding="utf-8") as text:
        return named.group(1), text.read().removesuffix("\n").split("\n")


def check(readme):
    root = os.path.dirname(os.path.abspath(readme))
    faults = []
    for number, language, lines in blocks(readme):
        where = f"{readme}:{number}"
        name, file_lines = named_file(root, lines)
        if not language:
            faults.append(f"{where}: a fenced block without a language tag: give it one, or indent it "
                          "by four blanks if it is a command, output or lines to adapt")
        elif name and file_lines is None:
            faults.append(f"{where}: names {name}, which does not exist")
        elif name and len(lines) < 2:
            faults.append(f"{where}: names {name} and shows nothing of it")
        elif name and not stands_in(lines[1:], file_lines):
            faults.append(f"{where}: its lines do not stand in {name} word for word")
        elif not name and language not in PROGRAM_SUFFIXES:
            faults.append(f"{where}: a {language} block is no program the tests run: its first line "
                          "must name the file it stands in, as a comment")
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


def programs(readme):
    """The whole programs: python and js blocks that name no file, or name the file they are."""
    root = os.path.dirname(os.path.abspath(readme))
    found = []
    for index, (_, language, lines) in enumerate(blocks(readme)):
        name, file_lines = named_file(root, lines)
        if language in PROGRAM_SUFFIXES and (not name or lines[1:] == file_lines):
            found.append((index, language, lines))
    return found


def run(readme, index, interpreter, child):
    program = next(((language, lines) for i, language, lines in programs(readme) if i == index), None)
    if program is None:
        sys.exit(f"{readme}: block {index} is no program now: configure again to find the programs anew")
    language, lines = program
    with tempfile.TemporaryDirectory() as directory:
        program = os.path.join(directory, "program" + PROGRAM_SUFFIXES[language])
        with open(program, "w", encoding="utf-8") as file:
            file.write("\n".join(lines) + "\n")
        return subprocess.run([interpreter, program, child]).returncode


if __name__ == "__main__":
    command, readme = sys.argv[1:3]
    if command == "check":
        sys.exit(check(readme))
    elif command == "programs":
        for index, language, _ in programs(readme):
            print(index, language)
    elif command == "run":
        sys.exit(run(readme, int(sys.argv[3]), sys.argv[4], sys.argv[5]))
    else:
        sys.exit(__doc__)
