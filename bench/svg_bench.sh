#!/usr/bin/env bash
# Renders a set of SVG files from Debian's icon themes to PNG with
# "file.svg_to_png" (one build/bw-ipc process for the whole set) and with
# `rsvg-convert` (one process per file, as it is used), at each file's own size
# and at 512 x 512, and prints the total times and the ratio ours / rsvg-convert
# (below 1.00: faster). Only the commands are timed: the request lines and the
# argument lists are made before the clock starts. rsvg-convert's start-up,
# measured on an empty SVG beside each file, is also taken off its total for a
# second ratio. Not a test: it never fails on a figure.
#   usage: bench/svg_bench.sh [build folder] [number of files]
set -u
source "$(dirname "$0")/common.sh"
bench_start svg_bench "${1:-}"
count="${2:-300}"
if ! command -v rsvg-convert > /dev/null; then echo "svg_bench: rsvg-convert not installed (librsvg2-bin)" >&2; exit 0; fi

mkdir -p "$work/in" "$work/ours" "$work/rsvg"
n=0
total=$(find /usr/share/icons /usr/share/pixmaps -name '*.svg' -type f 2>/dev/null | wc -l)
step=$(( total > count ? total / count : 1 ))
while IFS= read -r f; do
    n=$((n + 1))
    cp "$f" "$work/in/$(printf '%04d' "$n").svg"
done < <(find /usr/share/icons /usr/share/pixmaps -name '*.svg' -type f 2>/dev/null | sort | awk -v s="$step" 'NR % s == 0' | head -n "$count")
if [ "$n" -eq 0 ]; then echo "svg_bench: no SVG files found" >&2; exit 0; fi
printf '<svg xmlns="http://www.w3.org/2000/svg" width="1" height="1"/>' > "$work/empty.svg"

elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }

# Everything but the command is prepared before the clock starts: the request
# lines for bw-ipc go to a file, and rsvg-convert's input and output names to
# arrays, so neither timing includes the shell's own work per file.
names=()
for f in "$work"/in/*.svg; do base="${f##*/}"; names+=("${base%.svg}"); done
write_lines() {  # $1: size (0 = own size); $2: the file to write
    local base
    for base in "${names[@]}"; do
        printf '["file_function_command_invoke","file.svg_to_png","{\\"input_file\\":\\"%s\\",\\"output_file\\":\\"%s\\",\\"width\\":%s,\\"height\\":%s}"]\n' \
            "$work/in/$base.svg" "$work/ours/$base.png" "$1" "$1"
    done > "$2"
}
run_ours() {  # $1: the request lines
    XDG_DATA_HOME="$work/data" HOME="$work" BRAMBLEWAY_LOG=error "$ipc" < "$1" 2> /dev/null > "$work/answers.txt"
}
# rsvg-convert's start-up, measured on an empty SVG, is timed beside each file
# so that both see the same load on the machine. $EPOCHREALTIME (microseconds
# once its separator is dropped) reads the clock without starting a process.
run_rsvg() {  # $1: size (0 = own size); sets rsvg_us and start_us
    local i a b c size=()
    [ "$1" = 0 ] || size=(-w "$1" -h "$1")
    rsvg_us=0 start_us=0
    for i in "${!names[@]}"; do
        a=${EPOCHREALTIME//[!0-9]/}
        rsvg-convert -o "$work/empty.png" "$work/empty.svg"
        b=${EPOCHREALTIME//[!0-9]/}
        rsvg-convert "${size[@]}" -o "${rsvg_out[i]}" "${rsvg_in[i]}" 2> /dev/null
        c=${EPOCHREALTIME//[!0-9]/}
        start_us=$((start_us + b - a)) rsvg_us=$((rsvg_us + c - b))
    done
}
rsvg_in=(); rsvg_out=()
for base in "${names[@]}"; do rsvg_in+=("$work/in/$base.svg"); rsvg_out+=("$work/rsvg/$base.png"); done

# Our outputs are flushed to disk before they replace anything (two fsync
# calls a file); rsvg-convert's are not, so part of our time is that.
echo "files: $n SVG files from the icon themes"
for size in 0 512; do
    label=$([ "$size" = 0 ] && echo "own size" || echo "${size}x${size}")
    write_lines "$size" "$work/lines.txt"
    s=$(now); run_ours "$work/lines.txt"; e=$(now); ours=$(elapsed "$s" "$e")
    refused=$(grep -vc '"status":"ok"' "$work/answers.txt")
    run_rsvg "$size"
    awk -v l="$label" -v a="$ours" -v b="$rsvg_us" -v c="$start_us" -v r="$refused" 'BEGIN {
        b /= 1e6; c /= 1e6
        printf "%-9s file.svg_to_png %7.3f s (%d refused)  rsvg-convert %7.3f s (start-up %.3f s)  ratio %.3f", l, a, r, b, c, a / b
        if (b - c > 0.05 * b) printf "  ratio without its start-up %.3f\n", a / (b - c)
        else printf "  (start-up too close to the total to take off)\n" }'
done
