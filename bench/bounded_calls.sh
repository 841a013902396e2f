#!/usr/bin/env bash
# Figures of the bounded calls, through build/bw-ipc (the real IPC handler):
#   - "path.join" of 800,000 parts, beside Python's os.path.join of the same parts;
#   - "file.read" of a 256 MiB text file: time and peak memory against the
#     answer's size, beside cat;
#   - "shell.cat" of /dev/zero: how long until the 64 MiB cap stops it, and the
#     peak memory.
# Needs a build (scripts/build.sh). Temporary files go to a folder of its own.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
ipc="$root/build/bw-ipc"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data"

measure() {  # prints "seconds peak_kib" of the command
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >"$work/out" 2>/dev/null || true
  cat "$work/time"
}

python3 - "$work/join.jsonl" <<'PY'
import json, sys
parts = ["/r"] + ["ab"] * 799999
with open(sys.argv[1], "w") as f:
    f.write(json.dumps(["action_call", "path.join", json.dumps({"parts": parts})]) + "\n")
PY
read -r join_s join_kib < <(measure "$ipc" <"$work/join.jsonl")
base_s="$(python3 -c '
import os, time
parts = ["/r"] + ["ab"] * 799999
t = time.perf_counter(); os.path.join(*parts); print(f"{time.perf_counter() - t:.3f}")')"
echo "path.join, 800,000 parts: ${join_s} s for the whole bw-ipc call (parse, join, answer); os.path.join alone ${base_s} s"

python3 - "$work/t.txt" <<'PY'
import sys
line = 'hello w\u00f6rld "quoted" \\ tab\t line\n'.encode() * 1000
with open(sys.argv[1], "wb") as f:
    n = 0
    while n < 256 << 20:
        f.write(line); n += len(line)
PY
printf '["action_call","file.read","{\\"input_file\\":\\"%s\\"}"]\n' "$work/t.txt" >"$work/read.jsonl"
read -r read_s read_kib < <(measure "$ipc" <"$work/read.jsonl")
answer_bytes="$(stat -c %s "$work/out")"
read -r cat_s cat_kib < <(measure cat "$work/t.txt")
awk -v s="$read_s" -v k="$read_kib" -v a="$answer_bytes" -v cs="$cat_s" 'BEGIN {
  printf "file.read, 256 MiB text: %.2f s, peak %.0f MiB for an answer of %.0f MiB (%.2fx); cat %.2f s\n",
         s, k / 1024, a / 1048576, k * 1024 / a, cs }'

printf '%s\n' '["action_call","shell.cat","{\"arguments\":[\"/dev/zero\"]}"]' >"$work/cat.jsonl"
read -r cap_s cap_kib < <(measure "$ipc" <"$work/cat.jsonl")
echo "shell.cat /dev/zero: stopped after ${cap_s} s, peak $((cap_kib / 1024)) MiB: $(cut -c1-90 "$work/out")"
