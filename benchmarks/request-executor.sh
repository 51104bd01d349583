#!/usr/bin/env bash
# One router status request through the request executor (login, 5 KB page, logout) against the
# router simulator on 127.0.0.1: CPU per request and allocations. Target: under 2 ms CPU.
# Usage: benchmarks/request-executor.sh [build folder]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
cmake --build "$build" --parallel "${KX_JOBS:-4}" --target kx_request_bench >/dev/null

. "$top/benchmarks/bench-lib.sh"
bench_work request-bench

mkdir -p "$work/pages"
bench_online_page "$work/pages/online.html" 5114
: >"$work/pages/empty.html"
bench_router_sim port "$work/sim.log" --pages "$work/pages" --status /status.htm --page online.html \
  --form-login /login.cgi admin secret --logout /logout.cgi --route /login.cgi empty.html
echo "router simulator on 127.0.0.1:$port, page $(wc -c <"$work/pages/online.html") bytes"
"$build/benchmarks/kx_request_bench" --router="127.0.0.1:$port"
