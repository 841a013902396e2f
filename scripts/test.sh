#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: unit tests (ctest,
# then all of them in one process in random order), the fuzz targets (30 s
# each), the interface's unit tests (Vitest), then the end-to-end tests of the
# real program on a virtual display through WebKitWebDriver.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
source "$root/scripts/env.sh"
"$root/scripts/build.sh"
cd "$root/build"
ctest --output-on-failure --parallel "$(nproc)"
# Once more in one process and in random order: no test may lean on another.
./bw-tests --gtest_shuffle --gtest_brief=1
# Every fuzz target for 30 s on its seeds (built with clang into build-fuzz/).
"$root/scripts/fuzz.sh"
cd "$root/frontend"
npx vitest run
cd "$root"
# Each WebDriver call has its own timeout; this bounds the whole run as well.
timeout 900 xvfb-run -a node --test --test-concurrency=1 tests/e2e/
