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

. "$top/benchmarks/bench-lib.sh"
bench_work posting-bench

bench_router_sim sim_port "$work/sim.out" --pages "$top/tests/fixtures/routers/verlane-br-7" \
  --status /status.htm --page pppoe-online.html
python3 "$top/tests/support/ddns-peer" --log "$work/ddns.log" >"$work/ddns.out" 2>&1 &
pids+=($!)
ddns_port=$(bench_port_of "$work/ddns.out")
echo "router simulator on 127.0.0.1:$sim_port, dynamic-DNS server on 127.0.0.1:$ddns_port"

bench_kestrix_home
"$build/benchmarks/kx_posting_delay_bench" "$work/program/Kestrix" "$sim_port" "$ddns_port" \
  "$work/ddns.log" "$changes"
