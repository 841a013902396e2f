#!/usr/bin/env bash
# Builds the web interface into the folder given (default frontend/dist).
# Runs `npm ci` only when node_modules does not match package-lock.json.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/frontend/dist}"
command -v npm >/dev/null || { echo "frontend: Node.js 20 and npm are needed to build the interface" >&2; exit 1; }
cd "$root/frontend"
stamp=node_modules/.bw-lock-sha256
want="$(sha256sum package-lock.json | cut -d' ' -f1)"
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$want" ]; then
  echo "frontend: npm ci"
  flock /tmp/bw-npm.lock npm ci --no-audit --no-fund --loglevel=error
  echo "$want" >"$stamp"
fi
BW_DIST_DIR="$out" npm run --silent build -- --logLevel warn
