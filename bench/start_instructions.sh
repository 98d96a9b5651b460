#!/bin/sh
# Instructions each child runs from its exec to its first read of standard
# input, its start-up, counted by callgrind: a figure that stays the same on
# a busy machine. The C library's start-up walks the command line and the
# environment, so each child runs as ./child, a copy of it, with no argument
# and an empty environment (but what valgrind adds to it), its input empty. The count ends where the
# function `read` is first called: a program that has no symbol of that name
# (stripped, or whose C library calls it otherwise) gives no figure.
#   start_instructions.sh CHILD...
set -eu
valgrind=$(command -v valgrind) || {
    echo "start_instructions.sh: valgrind is not installed; it counts the instructions (Debian: apt-get install valgrind)" >&2
    exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "Instructions from exec to the first read (callgrind; ./child, no argument, empty environment):"
echo
echo "| child | instructions |"
echo "|---|---:|"
for child in "$@"; do
    rm -f "$work"/out*
    cp "$child" "$work/child"
    # The first dump holds what ran before the first call of read.
    (cd "$work" && env -i "$valgrind" --tool=callgrind --dump-before=read --callgrind-out-file=out ./child \
        </dev/null >/dev/null 2>log) || { cat "$work/log" >&2; exit 1; }
    if [ ! -f "$work/out.1" ]; then
        echo "start_instructions.sh: $child never called read: no symbol of that name?" >&2
        exit 1
    fi
    echo "| $child | $(awk '/^summary:/ { print $2 }' "$work/out.1") |"
done
