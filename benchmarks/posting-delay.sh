#!/usr/bin/env bash
# The posting delay, measured against the router simulator and the scripted dynamic-DNS server on
# 127.0.0.1: a running Kestrix (offscreen, interval 1 s, one active dynamic-DNS service), 20 WAN-IP
# changes at the simulator, and the delay from each change to the update request at the server.
# Targets: median at most 550 ms (half the interval + 50 ms), maximum at most 1200 ms (interval +
# 200 ms), and exactly one update per new IP.
# Usage: benchmarks/posting-delay.sh [build folder] [changes]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
changes="${2:-20}"
cmake --build "$build" --parallel "${KX_JOBS:-4}" --target Kestrix kx_posting_delay_bench >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/kx-posting-bench-XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Prints the port of a peer once its first line says where it listens.
port_of() {
  local log="$1" port=""
  for _ in $(seq 1 100); do
    port=$(grep -o 'listening on http://127.0.0.1:[0-9]*' "$log" | grep -o '[0-9]*$' || true)
    [ -n "$port" ] && { echo "$port"; return 0; }
    sleep 0.1
  done
  echo "posting-delay: a peer did not start:" >&2
  cat "$log" >&2
  return 1
}

python3 "$top/tools/router-sim/router-sim" --pages "$top/tests/fixtures/routers/verlane-br-7" \
  --status /status.htm --page pppoe-online.html --port 0 >"$work/sim.out" 2>&1 &
pids+=($!)
python3 "$top/tests/support/ddns-peer" --log "$work/ddns.log" >"$work/ddns.out" 2>&1 &
pids+=($!)
sim_port=$(port_of "$work/sim.out")
ddns_port=$(port_of "$work/ddns.out")
echo "router simulator on 127.0.0.1:$sim_port, dynamic-DNS server on 127.0.0.1:$ddns_port"

mkdir -p "$work/program" "$work/home/.config" "$work/run"
chmod 700 "$work/run"
cp "$build/monitor/Kestrix" "$work/program/Kestrix"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run"
"$build/benchmarks/kx_posting_delay_bench" "$work/program/Kestrix" "$sim_port" "$ddns_port" \
  "$work/ddns.log" "$changes"
