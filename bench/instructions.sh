#!/bin/sh
# Instructions per line for each child, counted by callgrind over bulk input
# at several line lengths: a figure that stays the same on a busy machine.
# Each child's start-up and stop (its run on an empty input) are subtracted.
# The last row divides the first child's figures by those of the raw C
# child, the third (or RAW).
#   [LINES=N] [LENGTHS="0 7 ..."] [RAW=CHILD] instructions.sh CHILD...
set -eu
if ! command -v valgrind >/dev/null 2>&1; then
    echo "instructions.sh: valgrind is not installed; it counts the instructions (Debian: apt-get install valgrind)" >&2
    exit 1
fi
lines=${LINES:-200000}
raw=${RAW:-${3:-$1}}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Instructions of one run of child on file.
count() {
    valgrind --tool=callgrind --callgrind-out-file="$work/out" "$1" <"$2" >/dev/null 2>&1
    awk '/^summary:/ { print $2 }' "$work/out"
}

# Lines of each length (without the line feed), a number and words, those
# of 54 bytes as in the wall-time benchmark: short ones by the count asked
# for, long ones about 8 MB of them. The stdio child cuts lines longer
# than its 256-byte buffer, so it is counted on the short ones only; the
# raw C child takes lines of up to 65,535 bytes.
lengths=${LENGTHS:-"0 7 54 999 65535"}
: >"$work/empty"
for length in $lengths; do
    n=$lines
    [ "$length" -ge 100 ] && n=$((8000000 / (length + 1)))
    awk -v n="$n" -v size="$length" 'BEGIN {
        words = ""; while (length(words) < size) words = words " bulk line of fifty-four bytes and then a LF"
        for (i = 0; i < n; i++) print substr(sprintf("%010d", i) words, 1, size)
    }' >"$work/lines-$length"
    echo "$n" >"$work/count-$length"
done

header="| child |"
rule="|---|"
for length in $lengths; do
    header="$header $length |"
    rule="$rule---:|"
done
echo "Instructions per line (per byte, line feed included, in brackets), start-up subtracted, by line length:"
echo
echo "$header"
echo "$rule"
index=0
for child in "$@"; do
    index=$((index + 1))
    [ "$child" = "$raw" ] && raw_index=$index
    base=$(count "$child" "$work/empty")
    row="| $(basename "$child") |"
    for length in $lengths; do
        if [ "$length" -ge 256 ] && [ "$(basename "$child")" = echo_bench_stdio_child ]; then
            row="$row |"
            continue
        fi
        total=$(count "$child" "$work/lines-$length")
        n=$(cat "$work/count-$length")
        per_line=$(awk -v t="$total" -v b="$base" -v n="$n" 'BEGIN { printf "%.1f", (t - b) / n }')
        echo "$per_line" >"$work/figure-$index-$length"
        row="$row $per_line ($(awk -v l="$per_line" -v s="$length" 'BEGIN { printf "%.2f", l / (s + 1) }')) |"
    done
    echo "$row"
done

ratio="| $(basename "$1") / $(basename "$raw") |"
for length in $lengths; do
    ratio="$ratio $(awk -v a="$(cat "$work/figure-1-$length")" -v b="$(cat "$work/figure-${raw_index:-1}-$length")" \
        'BEGIN { printf "%.2f", a / b }') |"
done
echo "$ratio"
