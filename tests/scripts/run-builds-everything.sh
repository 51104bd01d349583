#!/usr/bin/env bash
# scripts/run builds every program the README names, the installer Kestrix-setup too, and then
# starts Kestrix from the build folder. CMake and the package check are stood in for, so only
# the script's own choices are tried.
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/top/scripts" "$work/bin"
cp "$src/scripts/run" "$work/top/scripts/run"
printf '#!/bin/sh\nexit 0\n' >"$work/top/scripts/install-deps"
cat >"$work/bin/cmake" <<'FAKE'
#!/usr/bin/env bash
printf '%s\n' "$*" >>"$KX_CALLS"
if [ "$1" = --build ]; then
  mkdir -p "$2/monitor"
  printf '#!/bin/sh\necho "started $*" >>"$KX_CALLS"\n' >"$2/monitor/Kestrix"
  chmod +x "$2/monitor/Kestrix"
fi
FAKE
chmod +x "$work/top/scripts/run" "$work/top/scripts/install-deps" "$work/bin/cmake"

export KX_CALLS="$work/calls"
PATH="$work/bin:$PATH" DISPLAY=:99 "$work/top/scripts/run" NoSound

fail() {
  echo "FAIL: $*" >&2
  cat "$KX_CALLS" >&2
  exit 1
}
build_line=$(grep -- '^--build ' "$KX_CALLS") || fail "scripts/run did not build"
# Without --target CMake builds all, which holds every program and the installer.
if [[ " $build_line " == *" --target "* ]]; then
  for target in Kestrix setup kx-ipconfig kx-setup-builder kx_installer; do
    [[ " $build_line " == *" $target "* ]] || fail "scripts/run does not build $target"
  done
fi
grep -qx 'started NoSound' "$KX_CALLS" || fail "scripts/run did not start Kestrix with its arguments"
echo "scripts/run builds everything and starts Kestrix"
