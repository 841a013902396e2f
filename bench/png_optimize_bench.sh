#!/usr/bin/env bash
# Optimises corpora of real PNG files with "file.image.png_optimize" (one
# build/bw-ipc process for a whole corpus) and with `optipng -o2` (one
# process for a whole corpus), and prints each one's total output size and
# total time, and the ratios ours / optipng (below 1.00: smaller or faster).
# Two corpora: icons (every 6th PNG under 8 KiB of Debian's icon themes,
# where the fixed cost of each file is what counts), and a mixed one: the
# icon themes (every 12th PNG by name, plus every PNG of 256 pixels or
# more), wallpapers when installed, screenshots of our own window (when the
# window can be started under xvfb-run), and a large photo-like picture made
# here. Our outputs are flushed to disk before they
# replace the input (one fsync call a file); optipng's are not, so on a slow
# disk part of our time is that. Not a test: it never fails on a figure.
#   usage: bench/png_optimize_bench.sh [build folder] [icons]   (icons: the icon corpus only)
set -u
source "$(dirname "$0")/common.sh"
bench_start png_optimize_bench "${1:-}"
if ! command -v optipng > /dev/null; then echo "png_optimize_bench: optipng not installed" >&2; exit 0; fi

# Runs both over a copy each of the corpus folder $1, named $2, and prints the figures.
measure() {
    local corpus="$1" name="$2" files input_bytes start end ours_time failures optipng_time ours_bytes optipng_bytes big
    files=$(ls "$corpus" | wc -l)
    input_bytes=$(cat "$corpus"/* | wc -c)
    cp -r "$corpus" "$work/$name-ours"
    cp -r "$corpus" "$work/$name-optipng"

    start=$(now)
    for f in "$work/$name-ours"/*; do
        printf '["file_function_command_invoke","file.image.png_optimize","{\\"input_file\\":\\"%s\\",\\"output_file\\":\\"%s\\"}"]\n' "$f" "$f"
    done | XDG_DATA_HOME="$work/data" HOME="$work" BRAMBLEWAY_LOG=error "$ipc" 2> /dev/null > "$work/answers.txt"
    end=$(now)
    ours_time=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
    failures=$(grep -vc '"status":"ok"' "$work/answers.txt")

    start=$(now)
    optipng -o2 -quiet "$work/$name-optipng"/* > /dev/null 2>&1
    end=$(now)
    optipng_time=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')

    ours_bytes=$(cat "$work/$name-ours"/* | wc -c)
    optipng_bytes=$(cat "$work/$name-optipng"/* | wc -c)
    echo "$name corpus: $files PNG files, $input_bytes bytes ($failures refused by ours)"
    printf '%-26s %12s bytes %9s s\n' "file.image.png_optimize" "$ours_bytes" "$ours_time"
    printf '%-26s %12s bytes %9s s\n' "optipng -o2" "$optipng_bytes" "$optipng_time"
    awk -v a="$ours_bytes" -v b="$optipng_bytes" -v t="$ours_time" -v u="$optipng_time" -v i="$input_bytes" 'BEGIN {
        printf "size ratio ours/optipng: %.4f (input %.4f)\n", a / b, i / b
        printf "time ratio ours/optipng: %.3f\n", t / u }'
    # The largest single file, where the time goes.
    big="$(ls -S "$corpus" | head -1)"
    printf 'largest file %s: ours %s bytes, optipng %s bytes, input %s bytes\n' "$big" \
        "$(wc -c < "$work/$name-ours/$big")" "$(wc -c < "$work/$name-optipng/$big")" "$(wc -c < "$corpus/$big")"
}

n=0
icons="$work/icons"
mkdir -p "$icons"
while IFS= read -r f; do n=$((n + 1)); cp "$f" "$icons/$(printf '%04d' "$n")-$(basename "$f")"; done \
    < <(find /usr/share/icons -name '*.png' -type f -size -8k 2>/dev/null | sort | awk 'NR % 6 == 1')
measure "$icons" icons
[ "${2:-}" = icons ] && exit 0
echo

corpus="$work/corpus"
mkdir -p "$corpus"
add() { n=$((n + 1)); cp "$1" "$corpus/$(printf '%04d' "$n")-$(basename "$1")"; }
while IFS= read -r f; do add "$f"; done < <(find /usr/share/icons -name '*.png' -type f 2>/dev/null | sort | awk 'NR % 12 == 1')
while IFS= read -r f; do add "$f"; done < <(find /usr/share/icons -path '*256x256*' -name '*.png' -type f 2>/dev/null | sort)
while IFS= read -r f; do add "$f"; done < <(find /usr/share/backgrounds /usr/share/wallpapers /usr/share/images/desktop-base \
    -name '*.png' -type f 2>/dev/null | sort | head -20)
if [ -z "${BW_BENCH_NO_WINDOW:-}" ] && command -v xvfb-run > /dev/null && [ -x "$build/brambleway" ]; then
    BW_BINARY="$build/brambleway" timeout 120 xvfb-run -a node "$here/bench/window_screenshots.mjs" "$work/shots" \
        > /dev/null 2>&1 || echo "png_optimize_bench: no window screenshots (the window did not start)" >&2
    for f in "$work"/shots/*.png; do [ -f "$f" ] && add "$f"; done
fi
# A 2400 x 1600 photo-like picture: smooth gradients with grain, written
# with Python's zlib at its default level as most programs write PNGs.
python3 - "$corpus/photo-like.png" <<'PY'
import math, random, struct, sys, zlib
w, h = 2400, 1600
random.seed(7)
rows = bytearray()
for y in range(h):
    rows.append(0)
    for x in range(w):
        g = random.randint(-6, 6)
        r = 128 + 100 * math.sin(x / 310.0) * math.cos(y / 170.0) + g
        gg = 90 + 80 * math.sin((x + y) / 420.0) + g
        b = 60 + 0.05 * x + 0.04 * y + g
        rows += bytes(max(0, min(255, int(v))) for v in (r, gg, b))
def chunk(t, d): return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(bytes(rows), 6)) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
PY

measure "$corpus" mixed
exit 0
