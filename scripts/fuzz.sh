#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz/*_fuzz.cpp, clang with ASan and
# UBSan) into build-fuzz/ and runs each for FUZZ_SECONDS (default 30) on a copy
# of its seed corpus, several at once. Fails when any target finds a crash, a
# leak, undefined behaviour or a time-out; the input that did it is kept in
# build-fuzz/artifacts/.
#   scripts/fuzz.sh              build and run every target
#   scripts/fuzz.sh --build-only
#   FUZZ_SECONDS=300 scripts/fuzz.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build-fuzz"
seconds="${FUZZ_SECONDS:-30}"

cxx="${FUZZ_CXX:-}"
if [ -z "$cxx" ]; then
  for candidate in clang++-16 clang++-17 clang++-18 clang++-19 clang++; do
    if command -v "$candidate" >/dev/null; then cxx="$candidate"; break; fi
  done
fi
[ -n "$cxx" ] || { echo "fuzz: no clang++ found (scripts/apt-packages.txt lists clang-16)" >&2; exit 1; }
cc="${cxx/clang++/clang}"

launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$root"
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$out" -G Ninja -DBW_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DBUILD_TESTING=OFF "${launcher[@]}" >/dev/null
cmake --build "$out" --parallel
[ "${1:-}" = "--build-only" ] && exit 0

targets=()
for source in "$root"/tests/fuzz/*_fuzz.cpp; do
  targets+=("$(basename "$source" .cpp)")
done
mkdir -p "$out/artifacts" "$out/logs"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# One target: new inputs go to a working corpus, the seeds are only read.
run_target() {
  local target="$1" name="${1%_fuzz}"
  local work="$out/corpus/$name" seeds="$root/tests/fuzz/corpus/$name"
  mkdir -p "$work"
  [ -d "$seeds" ] || seeds=""
  "$out/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$out/artifacts/$name-" "$work" $seeds \
    >"$out/logs/$name.log" 2>&1
}

jobs="$(nproc)"
pids=()
names=()
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
  run_target "$target" &
  pids+=("$!")
  names+=("$target")
done
failed=0
for i in "${!pids[@]}"; do
  name="${names[$i]%_fuzz}"
  if wait "${pids[$i]}"; then
    log="$out/logs/$name.log"
    runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)"
    cov="$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || true)"
    corpus="$(grep -o 'corp: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || true)"
    echo "fuzz: ${names[$i]}: ok (${runs:-?} runs in ${seconds} s, coverage ${cov:-?} edges, corpus ${corpus:-?} inputs)"
  else
    failed=1
    echo "fuzz: ${names[$i]}: FAILED, log in build-fuzz/logs/$name.log" >&2
    grep -E 'ERROR|SUMMARY|runtime error|Test unit written' "$out/logs/$name.log" | head -20 >&2 || true
  fi
done
exit "$failed"
