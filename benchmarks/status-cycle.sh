#!/usr/bin/env bash
# The status cycle, measured against the router simulator on 127.0.0.1:
#  1. CPU per cycle on a 5 KB page over 100 cycles in one process (Google Benchmark): the page
#     from memory (the cycle alone) and through the request executor from the simulator.
#     Target: under 3 ms per cycle.
#  2. A running Kestrix (offscreen, interval 1 s): the delay from a WAN-IP change at the simulator
#     to the new CurrentIP in the settings store, over 10 changes. Target: at most 1100 ms.
#  3. With --soak MINUTES: Kestrix's resident memory once a minute for that long.
# Usage: benchmarks/status-cycle.sh [build folder] [--soak MINUTES]; the build folder must be
# configured with the tests (KX_BUILD_TESTS=ON, the default), which bring the benchmarks.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$top/build-test" # scripts/test builds here, with the tests and benchmarks
soak=0
while [ $# -gt 0 ]; do
  case "$1" in
    --soak) soak="$2"; shift 2 ;;
    *) build="$1"; shift ;;
  esac
done
build=$(cd "$build" && pwd)
cmake --build "$build" --target Kestrix kx_status_cycle_bench kx_monitor_probe >/dev/null
probe="$build/benchmarks/kx_monitor_probe"

work=$(mktemp -d "${TMPDIR:-/tmp}/kx-cycle-bench-XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A 5 KB online page of the default router family.
mkdir -p "$work/pages"
python3 - "$work/pages/online.html" <<'EOF'
import sys
rows = "".join("<TR><TD>Port %d packets</TD><TD ALIGN=CENTER>%d</TD></TR>\r\n" % (i, i * 7919) for i in range(80))
page = ("<HTML><HEAD><TITLE>Verlane BR-7 - Status</TITLE></HEAD><BODY>\r\n<TABLE BORDER=1>\r\n"
        "<TR><TD>Connection Type</TD><TD ALIGN=CENTER>PPPoE</TD></TR>\r\n"
        "<TR><TD>IP Address</TD><TD ALIGN=CENTER>84.133.20.7</TD></TR>\r\n"
        "<TR><TD>Connection Time</TD><TD ALIGN=CENTER>01:02:03</TD></TR>\r\n" + rows)
page = page[:5 * 1024 - 30] + "</TABLE></BODY></HTML>\r\n"
open(sys.argv[1], "w", newline="").write(page)
EOF

python3 "$top/tools/router-sim/router-sim" --pages "$work/pages" --status /status.htm --page online.html \
  --port 0 >"$work/sim.log" 2>&1 &
pids+=($!)
port=""
for _ in $(seq 1 100); do
  port=$(grep -o 'listening on http://127.0.0.1:[0-9]*' "$work/sim.log" | grep -o '[0-9]*$' || true)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "status-cycle: the router simulator did not start" >&2; cat "$work/sim.log" >&2; exit 1; }
echo "router simulator on 127.0.0.1:$port, page $(wc -c <"$work/pages/online.html") bytes"

echo "== 1. CPU per status cycle (target: under 3000 us)"
"$build/benchmarks/kx_status_cycle_bench"
"$build/benchmarks/kx_status_cycle_bench" --router="127.0.0.1:$port"

echo "== 2. WAN-IP change to CurrentIP, interval 1 s (target: at most 1100 ms)"
mkdir -p "$work/program" "$work/home/.config" "$work/run"
chmod 700 "$work/run"
cp "$build/monitor/Kestrix" "$work/program/Kestrix"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run"
"$probe" prepare "$port"
QT_QPA_PLATFORM=offscreen "$work/program/Kestrix" >"$work/kestrix.log" 2>&1 &
kestrix=$!
pids+=("$kestrix")
"$probe" wait-ip 84.133.20.7 20000 >/dev/null
delays=()
for i in $(seq 1 10); do
  ip="84.1.$i.$((i + 10))"
  delays+=("$("$probe" wait-ip "$ip" 5000 "$port" "/__sim/wanip?ip=$ip&old=84.133.20.7")")
done
printf '%s\n' "${delays[@]}" | awk '{ s += $1; if (NR == 1 || $1 < lo) lo = $1; if ($1 > hi) hi = $1 }
  END { printf "delay over %d changes: min %d ms, mean %.0f ms, max %d ms\n", NR, lo, s / NR, hi }'

if [ "$soak" -gt 0 ]; then
  echo "== 3. resident memory of Kestrix, once a minute for $soak minutes"
  for m in $(seq 0 "$soak"); do
    [ "$m" -gt 0 ] && sleep 60
    echo "minute $m: $(awk '/VmRSS/ { print $2, $3 }' "/proc/$kestrix/status")"
  done
fi
