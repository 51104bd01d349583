#!/usr/bin/env bash
# The status proxy of the running Kestrix (offscreen, polling the router simulator every second)
# next to nginx serving the same bytes, both loaded by wrk from outside their processes, all on
# 127.0.0.1: memory per idle connection, then requests per second, p99 and CPU per request at 1, 16
# and 64 connections, repeated, then the rate kept while 1000 idle connections are held; the
# figures and their targets are described in status-proxy.py. wrk and nginx are test-only packages
# (scripts/install-deps --tests installs them when missing; nginx masked, never a service).
# Usage: benchmarks/status-proxy.sh [build folder] [--seconds N] [--repeat N]; the build folder must
# be configured with the tests (KX_BUILD_TESTS=ON, the default), which bring the benchmarks.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$top/build-test" # scripts/test builds here, with the tests and benchmarks
options=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds | --repeat) options+=("$1" "$2"); shift 2 ;;
    *) build="$1"; shift ;;
  esac
done
if ! command -v wrk >/dev/null || ! [ -x "$(command -v nginx || echo /usr/sbin/nginx)" ]; then
  "$top/scripts/install-deps" --tests
fi
nginx=$(command -v nginx || echo /usr/sbin/nginx)
build=$(cd "$build" && pwd)
cmake --build "$build" --parallel "${KX_JOBS:-4}" --target Kestrix kx_status_proxy_bench >/dev/null

. "$top/benchmarks/bench-lib.sh"
bench_work proxy-bench

# A 5 KB online page of the default router family: what the proxy holds as its cached page.
mkdir -p "$work/pages"
bench_online_page "$work/pages/online.html" 5114
bench_router_sim port "$work/sim.log" --pages "$work/pages" --status /status.htm --page online.html
proxy_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

bench_kestrix_home
"$build/benchmarks/kx_status_proxy_bench" prepare "$port" "$proxy_port"
QT_QPA_PLATFORM=offscreen "$work/program/Kestrix" >"$work/kestrix.log" 2>&1 &
kestrix=$!
pids+=("$kestrix")
echo "router simulator on 127.0.0.1:$port, Kestrix's status proxy on port $proxy_port"

python3 "$top/benchmarks/status-proxy.py" --kestrix "$kestrix" --port "$proxy_port" --nginx "$nginx" \
  --work "$work" "${options[@]}"
