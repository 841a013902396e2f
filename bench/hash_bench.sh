#!/usr/bin/env bash
# Digests a 1 GiB file with each hash type through build/bw-ipc ("file.hash")
# and with `openssl dgst` and coreutils on the same file, and prints each time
# and the throughput ratio (standard tool's time / ours; 1.00 = as fast).
# Not a test: it never fails on a figure.
#   usage: bench/hash_bench.sh [build folder] [size in MiB]
set -u
source "$(dirname "$0")/common.sh"
bench_start hash_bench "${1:-}"
size_mib="${2:-1024}"

file="$work/input.bin"
bench_random_file "$file" "$size_mib"

# seconds taken by a command, output discarded
time_of() {
    local start end
    start=$(now)
    "$@" > /dev/null 2>&1
    end=$(now)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }' 
}
ours() {
    printf '["action_call","file.hash","{\\"input_file\\":\\"%s\\",\\"hash_type\\":\\"%s\\"}"]\n' "$file" "$1" |
        XDG_DATA_HOME="$work/data" HOME="$work" "$ipc"
}
best_of_3() {
    local best="" t
    for _ in 1 2 3; do
        t=$(time_of "$@")
        if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
    done
    echo "$best"
}

echo "file.hash on ${size_mib} MiB (best of 3 runs, warm page cache)"
printf '%-8s %10s %10s %8s %12s %8s\n' digest "bw-ipc s" "openssl s" ratio "coreutils s" ratio
for digest in md5 sha1 sha256 sha512; do
    answer=$(ours "$digest" 2>/dev/null | head -n 1)
    want=$(openssl dgst "-$digest" -r "$file" | cut -d' ' -f1)
    case "$answer" in
        *"\"$want\""*) ;;
        *) echo "hash_bench: $digest answer differs from openssl: $answer" >&2 ;;
    esac
    t_ours=$(best_of_3 ours "$digest")
    t_openssl=$(best_of_3 openssl dgst "-$digest" "$file")
    t_core=$(best_of_3 "${digest}sum" "$file")
    awk -v d="$digest" -v o="$t_ours" -v s="$t_openssl" -v c="$t_core" \
        'BEGIN { printf "%-8s %10.3f %10.3f %8.2f %12.3f %8.2f\n", d, o, s, s / o, c, c / o }' 
done
exit 0
