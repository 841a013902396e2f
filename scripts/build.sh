#!/usr/bin/env bash
# Configures and builds everything into build/ (program, bw-ipc, tests).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/env.sh"
# ccache (used by CMakeLists.txt when present) shares objects between checkouts
# when paths inside the checkout are taken as relative.
export CCACHE_BASEDIR="$root"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build "$root/build" --parallel
