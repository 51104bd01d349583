#!/usr/bin/env bash
# Installing a 300 MB payload (one large file and 2000 small ones) with setup's install step
# against `tar -xf` of the same files, and against `tar -xf` followed by `sync`: setup syncs every
# file before it renames it into place, tar alone leaves the writing to the kernel.
# Usage: benchmarks/setup-install.sh [build folder]
# Configures an optimised build in the folder (default build-bench; the benchmarks come with the
# tests, so the test-only packages must be there: scripts/install-deps --tests) and builds only
# what it needs; the payload lives in a temporary folder that is removed again.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$top/build-bench}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX_BUILD_TESTS=ON >/dev/null
cmake --build "$build" --parallel "${KX_JOBS:-4}" --target setup kx-setup-builder kx_setup_install_bench >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/kx-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/payload"
head -c $((280 * 1024 * 1024)) /dev/urandom >"$work/payload/large.bin"
for i in $(seq -w 1 2000); do
  head -c $((10 * 1024)) /dev/urandom >"$work/payload/small-$i.dat"
done
(cd "$work/payload" && tar -cf "$work/payload.tar" ./*)
"$build/tools/setup-builder/kx-setup-builder" --setup "$build/setup/setup" --output "$work/bench-setup" \
  --path "%TEMP%bench" "$work"/payload/*
echo "payload: $(du -sh "$work/payload" | cut -f1) in $(ls "$work/payload" | wc -l) files"

seconds() { # runs "$@" and prints its wall time in seconds
  local start=$EPOCHREALTIME
  "$@" >/dev/null
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }'
}
best() { # the smaller of two numbers
  awk -v a="$1" -v b="$2" 'BEGIN { print (a < b ? a : b) }'
}

tar_best=999 tar_sync_best=999 setup_best=999 whole_best=999
for round in 1 2 3; do
  rm -rf "$work/out"; mkdir "$work/out"; sync
  tar_best=$(best "$tar_best" "$(seconds tar -xf "$work/payload.tar" -C "$work/out")")
  rm -rf "$work/out"; mkdir "$work/out"; sync
  tar_sync_best=$(best "$tar_sync_best" "$(seconds sh -c "tar -xf '$work/payload.tar' -C '$work/out' && sync -f '$work/out'")")
  rm -rf "$work/out"; mkdir "$work/out"; sync
  start=$EPOCHREALTIME
  install=$("$build/benchmarks/kx_setup_install_bench" "$work/bench-setup" "$work/out" | tail -1)
  whole=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }')
  setup_best=$(best "$setup_best" "$install")
  whole_best=$(best "$whole_best" "$whole")
done
printf 'tar -xf:                        %.3f s\n' "$tar_best"
printf 'tar -xf + sync:                 %.3f s\n' "$tar_sync_best"
printf 'setup install (OK button):      %.3f s (files synced before rename)\n' "$setup_best"
printf 'setup start check + install:    %.3f s (with the SHA-1 check of the whole archive)\n' "$whole_best"
awk -v t="$tar_best" -v ts="$tar_sync_best" -v s="$setup_best" -v w="$whole_best" 'BEGIN {
  printf "speed of setup install / tar -xf:                 %.2f (goal: at least 0.50)\n", t / s
  printf "speed of setup install / tar -xf + sync:          %.2f\n", ts / s
  printf "speed with the start check / tar -xf:             %.2f\n", t / w
  printf "speed with the start check / tar -xf + sync:      %.2f\n", ts / w }'
