#!/usr/bin/env bash
# The status proxy on 127.0.0.1 under 32 keep-alive clients, on the cached status page and on the
# start page, next to nginx serving same-size static pages in the same run: requests per second,
# p50 and p99 latency, and memory per open connection. nginx (a test-only package, see
# scripts/install-deps --tests) is started from a temporary folder and stopped again.
# Usage: benchmarks/status-proxy.sh [build folder] [--clients=N] [--seconds=S]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
shift || true
cmake --build "$build" --parallel "${KX_JOBS:-4}" --target kx_status_proxy_bench >/dev/null
nginx=$(command -v nginx || echo /usr/sbin/nginx)
"$build/benchmarks/kx_status_proxy_bench" --nginx="$nginx" "$@"
