#!/bin/sh
# Instructions per line for each child, counted by callgrind over the same
# bulk input: a figure that stays the same on a busy machine.
#   [LINES=N] instructions.sh CHILD...
set -eu
if ! command -v valgrind >/dev/null 2>&1; then
    echo "instructions.sh: valgrind is not installed; it counts the instructions (Debian: apt-get install valgrind)" >&2
    exit 1
fi
lines=${LINES:-200000}
input=$(mktemp)
trap 'rm -f "$input" "$input.out"' EXIT
awk -v n="$lines" 'BEGIN { for (i = 0; i < n; i++) printf "%010d bulk line of fifty-four bytes and then a LF\n", i }' >"$input"
printf '| child | instructions per line |\n|---|---:|\n'
for child in "$@"; do
    valgrind --tool=callgrind --callgrind-out-file="$input.out" "$child" <"$input" >/dev/null 2>&1
    total=$(awk '/^summary:/ { print $2 }' "$input.out")
    awk -v name="$(basename "$child")" -v total="$total" -v n="$lines" 'BEGIN { printf "| %s | %.1f |\n", name, total / n }'
done
