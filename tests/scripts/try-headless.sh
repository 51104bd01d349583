#!/usr/bin/env bash
# scripts/try on a machine without a display, against the built folder: Kestrix runs on a virtual
# X display and the scripted server receives each of the router's three WAN IPs from both services.
set -euo pipefail
src=$1
build=$2
out=$(mktemp)
trap 'rm -f "$out"' EXIT

# Under AddressSanitizer: libxkbcommon-x11, which Qt's X11 platform loads, hands strndup a buffer
# without a terminating zero, which only the strict string checks call an overflow.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}strict_string_checks=0"
code=0
env -u DISPLAY -u WAYLAND_DISPLAY "$src/scripts/try" "$build" >"$out" 2>&1 || code=$?
cat "$out"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
[ "$code" -eq 0 ] || fail "scripts/try ended with $code"
grep -q 'virtual X display' "$out" || fail "scripts/try did not start a virtual display"
for ip in 84.133.20.7 84.1.2.3 84.9.8.7; do
  n=$(grep -c "^GET /nic/update?.*myip=$ip&.*(basic authentication: try)$" "$out" || true)
  [ "$n" -eq 2 ] || fail "the server received $ip $n times, not once from each service"
done
echo "scripts/try passes without a display"
