#!/usr/bin/env bash
# Background removal outside the model run, in milliseconds per megapixel, on
# pictures of 1, 12 and 24 megapixels, with the contract test model (its run is
# a slice of the input); beside it, one plain copy of the same picture's bytes.
# Not a test: it never fails on a figure.
#   usage: bench/rmbg_bench.sh [build folder]
set -u
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
bench="$build/bw-rmbg-bench"
model="$build/test-models/contract.onnx"
if [ ! -x "$bench" ] || [ ! -f "$model" ]; then
    echo "rmbg_bench: $bench or $model not found; build first" >&2
    exit 0
fi
echo "cores: $(nproc)"
"$bench" "$model"
