#!/usr/bin/env bash
# Installs the Debian packages listed in apt-packages.txt that are missing.
# Runs apt-get update first whenever anything is to be installed (always on CI).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
mapfile -t packages < <(grep -v -E '^\s*(#|$)' "$here/apt-packages.txt")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if [ "${CI:-}" = "true" ] || [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${#missing[@]} package(s): ${missing[*]:-}"
  # One apt run at a time on this machine: parallel installs collide on the package lock.
  lock="flock /tmp/bw-apt.lock"
  $sudo $lock apt-get update -q
  [ "${#missing[@]}" -eq 0 ] || DEBIAN_FRONTEND=noninteractive $sudo $lock apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
