#!/usr/bin/env bash
# Extracts the same Deflate archives with "zip.unzip_file" (through build/bw-ipc)
# and with Info-ZIP `unzip`, and prints each time and the ratio ours / unzip
# (below 1 is faster). Three archives: many tiny entries (made here, 100,000
# by default, where the cost of each file's creation is all there is), many
# small files (a zip of /usr/share/doc) and a few large ones. The disk is
# settled (sync) before each timed run. Not a test: it never fails on a figure.
#   usage: bench/unzip_bench.sh [build folder] [tiny entries]
set -u
source "$(dirname "$0")/common.sh"
bench_start unzip_bench "${1:-}"
for tool in zip unzip; do
    command -v "$tool" >/dev/null || { echo "unzip_bench: needs Info-ZIP $tool (apt-get install zip unzip)" >&2; exit 0; }
done

export XDG_DATA_HOME="$work/data"
tiny_entries="${2:-100000}"

# Many tiny entries, a thousand to a folder, each a line of text.
python3 - "$work/tiny.zip" "$tiny_entries" <<'PY'
import sys, zipfile
count = int(sys.argv[2])
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for i in range(count):
        z.writestr(f"tiny/d{i // 1000:03}/f{i:06}.txt", f"entry {i}\n")
PY

# Many small files.
(cd /usr/share && zip -qr -9 "$work/small.zip" doc)
# A few large files: text with repeats and noise, as logs and sources are.
mkdir -p "$work/large"
for i in 1 2 3 4; do
    { for _ in $(seq 1 40); do
          seq $((i * 100000)) $((i * 100000 + 60000))
          head -c 300000 /dev/urandom | base64
      done; } > "$work/large/part$i.txt"
done
(cd "$work" && zip -qr -6 large.zip large)

best() {  # best of three runs of "$@" (each into a fresh folder), in seconds
    local low=""
    for _ in 1 2 3; do
        rm -rf "$work/out"
        sync
        local t0 t1 d
        t0=$(now); "$@" > /dev/null 2>&1; t1=$(now)
        d=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
        if [ -z "$low" ] || awk -v d="$d" -v l="$low" 'BEGIN { exit !(d < l) }'; then low=$d; fi
    done
    echo "$low"
}
ours() { printf '["action_call","zip.unzip_file","{\\"input_file\\":\\"%s\\",\\"output_dir\\":\\"%s\\"}"]\n' "$1" "$work/out" | "$ipc"; }
theirs() { unzip -q -o "$1" -d "$work/out"; }

for name in tiny small large; do
    archive="$work/$name.zip"
    # The same result from both, checked once.
    rm -rf "$work/out"
    ours "$archive" > /dev/null 2>&1; mv "$work/out" "$work/ours"
    theirs "$archive"; mv "$work/out" "$work/theirs"
    if diff -r "$work/ours" "$work/theirs" > "$work/diff.txt" 2>&1; then same="same files"; else same="FILES DIFFER: $(head -c 300 "$work/diff.txt")"; fi
    rm -rf "$work/ours" "$work/theirs"
    files=$(unzip -Z1 "$archive" | wc -l)
    bytes=$(unzip -Zt "$archive" | awk '{ print $(NF-5) }')
    t_ours=$(best ours "$archive")
    t_theirs=$(best theirs "$archive")
    echo "$name.zip: $files entries, $(du -h "$archive" | cut -f1) archive ($same)"
    echo "  zip.unzip_file via bw-ipc: ${t_ours}s"
    echo "  unzip -q -o:               ${t_theirs}s"
    awk -v a="$t_ours" -v b="$t_theirs" 'BEGIN { printf "  ratio ours/unzip: %.2f\n", a / b }'
done
exit 0
