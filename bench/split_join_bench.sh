#!/usr/bin/env bash
# Splits a 1 GiB file into parts and joins them back through build/bw-ipc
# ("file.binary.split", "file.binary.join"), and does the same with coreutils
# `split -b` and `cat` on the same file, then prints each time and the ratio
# (our time / the tool's time; 1.00 = as fast, below 1 = faster). Each of our
# runs is a new bw-ipc process, whose start (reading its settings) the
# desktop program pays once, not for each call: it is timed on its own with a
# join refused at once, and the ratios are shown with it and without it.
# Neither side flushes its output to storage.
# Not a test: it never fails on a figure.
#   usage: bench/split_join_bench.sh [build folder] [size in MiB] [part size in MiB]
set -u
source "$(dirname "$0")/common.sh"
bench_start split_join_bench "${1:-}"
size_mib="${2:-1024}"
part_mib="${3:-64}"

file="$work/input.bin"
bench_random_file "$file" "$size_mib"
chunk=$((part_mib * 1024 * 1024))

# Seconds taken by a command; output discarded.
time_of() {
    local start end
    start=$(now)
    "$@" > /dev/null 2>&1
    end=$(now)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }'
}
# Best of 3; `reset` runs untimed before each, and the disk is settled first.
best_of_3() {
    local reset="$1" best="" t
    shift
    for _ in 1 2 3; do
        $reset
        sync
        t=$(time_of "$@")
        if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
    done
    echo "$best"
}
ipc_call() {
    printf '["action_call","%s","%s"]\n' "$1" "$2" | XDG_DATA_HOME="$work/data" HOME="$work" "$ipc"
}

ours_split() { ipc_call file.binary.split "{\\\"input_file\\\":\\\"$file\\\",\\\"chunk_size\\\":$chunk,\\\"output_dir\\\":\\\"$work/ours\\\"}"; }
ours_join() { ipc_call file.binary.join "{\\\"input_file\\\":\\\"$work/ours/input.bin.001\\\",\\\"output_file\\\":\\\"$work/ours.joined\\\"}"; }
ours_start() { ipc_call file.binary.join "{\\\"input_file\\\":\\\"$work/missing.001\\\"}"; }
tool_split() { split -b "$chunk" -a 4 -d "$file" "$work/tool/input.bin."; }
tool_join() { cat "$work"/tool/input.bin.* > "$work/tool.joined"; }
clear_ours() { rm -rf "$work/ours"; }
clear_tool() { rm -rf "$work/tool"; mkdir -p "$work/tool"; }
clear_joined() { rm -f "$work/ours.joined" "$work/tool.joined"; }
nothing() { :; }

# One checked round trip first: our parts and joined file must equal the input.
clear_ours
ours_split > /dev/null 2>&1
answer=$(ours_join 2>/dev/null | head -n 1)
if ! cmp -s "$file" "$work/ours.joined"; then
    echo "split_join_bench: the joined file differs from the input: $answer" >&2
fi
clear_tool
tool_split

t_split=$(best_of_3 clear_ours ours_split)
t_tool_split=$(best_of_3 clear_tool tool_split)
t_join=$(best_of_3 clear_joined ours_join)
t_cat=$(best_of_3 clear_joined tool_join)
t_start=$(best_of_3 nothing ours_start)

echo "split and join of ${size_mib} MiB in ${part_mib} MiB parts (best of 3 runs, warm page cache)"
echo "bw-ipc's own start (a call refused at once): ${t_start} s"
printf '%-6s %10s %-10s %10s %8s %16s\n' step "bw-ipc s" tool "tool s" ratio "ratio less start"
row() {
    awk -v s="$1" -v o="$2" -v n="$3" -v t="$4" -v z="$t_start" \
        'BEGIN { printf "%-6s %10.3f %-10s %10.3f %8.2f %16.2f\n", s, o, n, t, o / t, (o - z) / t }'
}
row split "$t_split" "split -b" "$t_tool_split"
row join "$t_join" cat "$t_cat"
exit 0
