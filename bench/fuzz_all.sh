#!/usr/bin/env bash
# Runs every fuzz target longer than CI does (default 10 minutes each, several
# at once) and prints, per target, the executions, executions per second, the
# edges covered and the corpus size. The working corpora in build-fuzz/corpus/
# grow from run to run; worthwhile new inputs can be copied to
# tests/fuzz/corpus/<name>/ (keep them small).
#   bench/fuzz_all.sh [seconds]
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-600}"
FUZZ_SECONDS="$seconds" "$root/scripts/fuzz.sh"
status=$?
printf '\n%-20s %12s %10s %10s %8s\n' target executions "exec/s" edges corpus
for log in "$root"/build-fuzz/logs/*.log; do
  name="$(basename "$log" .log)"
  runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')"
  rate="$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$')"
  cov="$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*')"
  corpus="$(grep -o 'corp: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*')"
  printf '%-20s %12s %10s %10s %8s\n' "$name" "${runs:-?}" "${rate:-?}" "${cov:-?}" "${corpus:-?}"
done
exit "$status"
