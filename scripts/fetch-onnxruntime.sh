#!/usr/bin/env bash
# Places ONNX Runtime's shared library, libonnxruntime.so.1, into the folder
# given (the build folder, beside the executable). Debian does not package the
# runtime; the npm package onnxruntime-node ships it for linux-x64. The package
# is fetched once with `npm pack` and kept, with the extracted library, in
# .tools/onnxruntime/ (never committed); both are checked against the digests
# below, so a changed download is refused rather than run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/env.sh"
dest="${1:?usage: fetch-onnxruntime.sh DEST_FOLDER}"

version=1.31.1
integrity="sha512-ijnSghbDHVWaQ2nDPmVccPlCHI8kH1Mx1aJ4a/qzRP16bBcVs4E3EqZQKZCkhWnbqN1tuQWxagimFtDpbPYYQw=="
library_sha256=f19a4da48c4c65e0cdccff82354482f657fa91a3455b66174195b94ca55b0e6f
member=package/bin/napi-v6/linux/x64/libonnxruntime.so.1

cache="$root/.tools/onnxruntime/$version"
tarball="$cache/onnxruntime-node-$version.tgz"
library="$cache/libonnxruntime.so.1"

sha512_integrity() { echo "sha512-$(openssl dgst -sha512 -binary "$1" | base64 -w0)"; }
sha256() { sha256sum "$1" | cut -d' ' -f1; }

mkdir -p "$cache"
if [ ! -f "$library" ] || [ "$(sha256 "$library")" != "$library_sha256" ]; then
  if [ ! -f "$tarball" ] || [ "$(sha512_integrity "$tarball")" != "$integrity" ]; then
    command -v npm >/dev/null || { echo "onnxruntime: npm is needed to fetch onnxruntime-node" >&2; exit 1; }
    echo "onnxruntime: fetching onnxruntime-node@$version from the npm registry"
    work="$(mktemp -d "$cache/pack.XXXXXX")"
    trap 'rm -rf "$work"' EXIT
    (cd "$work" && flock /tmp/bw-npm.lock npm pack "onnxruntime-node@$version" --prefer-offline --silent >/dev/null)
    [ "$(sha512_integrity "$work/onnxruntime-node-$version.tgz")" = "$integrity" ] || {
      echo "onnxruntime: the downloaded package does not match its recorded digest" >&2; exit 1; }
    mv "$work/onnxruntime-node-$version.tgz" "$tarball"
  fi
  tar -xzOf "$tarball" "$member" >"$library.part"
  [ "$(sha256 "$library.part")" = "$library_sha256" ] || {
    rm -f "$library.part"; echo "onnxruntime: the library in the package does not match its recorded digest" >&2; exit 1; }
  mv "$library.part" "$library"
fi

mkdir -p "$dest"
if ! cmp -s "$library" "$dest/libonnxruntime.so.1"; then
  cp "$library" "$dest/libonnxruntime.so.1.part"
  mv "$dest/libonnxruntime.so.1.part" "$dest/libonnxruntime.so.1"
fi
