#!/usr/bin/env bash
# Times "file.count_files" (through build/bw-ipc) on a tree of 100,000 files
# beside `du -sb` and `find -type f | wc -l` on the same tree. Prints figures
# only; it never fails on a time. Usage: bench/count_bench.sh [tree folder]
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
ipc="$root/build/bw-ipc"
tree="${1:-/tmp/bw-count-bench}"
[ -x "$ipc" ] || { echo "build/bw-ipc is missing: build first"; exit 0; }

# 20 top folders x 50 sub-folders x 100 files, a mix of extensions and sizes.
if [ ! -f "$tree.complete" ]; then
    rm -rf "$tree" "$tree.complete"
    echo "making $tree (100,000 files)..."
    for a in $(seq 1 20); do
        for b in $(seq 1 50); do
            dir="$tree/t$a/s$b"
            mkdir -p "$dir"
            (cd "$dir" && for c in $(seq 1 100); do
                case $((c % 4)) in
                    0) : > "f$c.txt" ;;
                    1) printf 'x%.0s' $(seq 1 $((c % 7))) > "f$c.JPG" ;;
                    2) : > "f$c.jpg" ;;
                    3) : > "f$c" ;;
                esac
            done)
        done
    done
    touch "$tree.complete"
fi

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }

# Warm the cache once so every tool reads the same in-memory tree.
du -sb "$tree" > /dev/null
request="[\"action_call\",\"file.count_files\",\"{\\\"input_paths\\\":[\\\"$tree\\\"]}\"]"

best() {  # best of three runs of "$@", in seconds
    local low=""
    for _ in 1 2 3; do
        local t0 t1 d
        t0=$(now); "$@" > /dev/null 2>&1; t1=$(now)
        d=$(seconds "$t0" "$t1")
        if [ -z "$low" ] || awk -v d="$d" -v l="$low" 'BEGIN { exit !(d < l) }'; then low=$d; fi
    done
    echo "$low"
}

run_count() { echo "$request" | "$ipc"; }
run_du() { du -sb "$tree"; }
run_find() { find "$tree" -type f | wc -l; }

answer=$(echo "$request" | "$ipc" 2>/dev/null | head -c 300)
t_count=$(best run_count)
t_du=$(best run_du)
t_find=$(best run_find)
echo "tree: $tree"
echo "answer (first 300 bytes): $answer"
echo "file.count_files via bw-ipc: ${t_count}s"
echo "du -sb:                      ${t_du}s"
echo "find -type f | wc -l:        ${t_find}s"
awk -v c="$t_count" -v d="$t_du" -v f="$t_find" \
    'BEGIN { printf "ratio count/du: %.2f  count/find: %.2f (below 1 is faster)\n", c / d, c / f }'
exit 0
