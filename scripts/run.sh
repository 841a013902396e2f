#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program. Without a display
# (no DISPLAY or WAYLAND_DISPLAY) the window opens on a virtual display.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
source "$root/scripts/env.sh"
"$root/scripts/build.sh"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$root/build/brambleway" "$@"
fi
echo "run: no display found; running the window on a virtual display (xvfb-run)" >&2
exec xvfb-run -a "$root/build/brambleway" "$@"
