#!/usr/bin/env bash
# Background removal, in two parts. Not a test: it never fails on a figure.
# 1. Outside the model run, in milliseconds per megapixel, on pictures of 1, 12
#    and 24 megapixels, with the contract test model (its run is a slice of
#    the input); beside it, one plain copy of the same picture's bytes.
# 2. The model run at 1024 x 1024 with a compute-heavy stand-in model written
#    for this run by bench/make_bench_model.py (Debian's python3-onnx), in the
#    program and in a bare session of the same runtime with 8 intra-op threads.
#   usage: bench/rmbg_bench.sh [build folder] [runs of part 2]
set -u
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
runs="${2:-12}"
bench="$build/bw-rmbg-bench"
run_bench="$build/bw-rmbg-run-bench"
model="$build/test-models/contract.onnx"
if [ ! -x "$bench" ] || [ ! -x "$run_bench" ] || [ ! -f "$model" ]; then
    echo "rmbg_bench: $bench, $run_bench or $model not found; build first" >&2
    exit 0
fi
echo "cores: $(nproc)"
"$bench" "$model"

echo
work="$(mktemp -d "${TMPDIR:-/tmp}/bw-rmbg_bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
if ! /usr/bin/python3 "$here/bench/make_bench_model.py" "$work/bench.onnx"; then
    echo "rmbg_bench: no stand-in model (python3-onnx is needed)" >&2
    exit 0
fi
"$run_bench" "$work/bench.onnx" "$runs"
