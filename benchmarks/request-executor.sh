#!/usr/bin/env bash
# One router status request through the request executor (login, 5 KB page, logout) against the
# router simulator on 127.0.0.1: CPU per request and allocations. Target: under 2 ms CPU.
# Usage: benchmarks/request-executor.sh [build folder]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
cmake --build "$build" --parallel "${KX_JOBS:-4}" --target kx_request_bench >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/kx-request-bench-XXXXXX")
sim=""
cleanup() {
  [ -n "$sim" ] && kill "$sim" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/pages"
python3 - "$work/pages/online.html" <<'PY'
import sys
rows = "".join("<TR><TD>Port %d packets</TD><TD ALIGN=CENTER>%d</TD></TR>\r\n" % (i, i * 7919) for i in range(90))
page = ("<HTML><HEAD><TITLE>Verlane BR-7 - Status</TITLE></HEAD><BODY>\r\n<TABLE BORDER=1>\r\n"
        "<TR><TD>IP Address</TD><TD ALIGN=CENTER>84.133.20.7</TD></TR>\r\n" + rows)
page = page[:5 * 1024 - 24] + "</TABLE></BODY></HTML>\r\n"
open(sys.argv[1], "w", newline="").write(page)
PY
: >"$work/pages/empty.html"

python3 "$top/tools/router-sim/router-sim" --pages "$work/pages" --status /status.htm --page online.html \
  --form-login /login.cgi admin secret --logout /logout.cgi --route /login.cgi empty.html \
  --port 0 >"$work/sim.log" 2>&1 &
sim=$!
port=""
for _ in $(seq 1 100); do
  port=$(grep -o 'listening on http://127.0.0.1:[0-9]*' "$work/sim.log" | grep -o '[0-9]*$' || true)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "request-executor: the router simulator did not start" >&2; cat "$work/sim.log" >&2; exit 1; }
echo "router simulator on 127.0.0.1:$port, page $(wc -c <"$work/pages/online.html") bytes"
"$build/benchmarks/kx_request_bench" --router="127.0.0.1:$port"
