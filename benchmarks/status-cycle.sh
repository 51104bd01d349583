#!/usr/bin/env bash
# The status cycle, measured against the router simulator on 127.0.0.1 on a 5 KB status page:
#  1. CPU per status cycle of the running Kestrix (offscreen, with its tray icon and menu,
#     interval 1 s) next to inadyn's CPU per poll of the same page, in the same run and window.
#     inadyn (Debian's package, installed by scripts/install-deps --tests) runs in the foreground
#     with a config of its own; its period cannot be under 30 s, so a SIGUSR2 ("check now") once
#     a second makes it poll as often as Kestrix. Polls are counted in the simulator's request
#     log, CPU is read from the kernel's CPU clock of each process. Target: Kestrix at most inadyn.
#  2. The cycle alone in one process (Google Benchmark, no tray view): the page from memory and
#     through the request executor from the simulator; for profiling.
#  3. The delay from a WAN-IP change at the simulator to the new CurrentIP in the settings store
#     of the running Kestrix, over 10 changes. Target: at most 1100 ms.
#  4. With --soak MINUTES: Kestrix's resident memory once a minute for that long.
# Usage: benchmarks/status-cycle.sh [build folder] [--seconds N] [--soak MINUTES]; the build folder
# must be configured with the tests (KX_BUILD_TESTS=ON, the default), which bring the benchmarks.
# N is the length of the CPU window of 1 (default 60).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$top/build-test" # scripts/test builds here, with the tests and benchmarks
soak=0
seconds=60
while [ $# -gt 0 ]; do
  case "$1" in
    --soak) soak="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    *) build="$1"; shift ;;
  esac
done
inadyn=$(command -v inadyn || echo /usr/sbin/inadyn)
[ -x "$inadyn" ] || { echo "status-cycle: inadyn is missing (scripts/install-deps --tests installs it)" >&2; exit 1; }
build=$(cd "$build" && pwd)
cmake --build "$build" --parallel "${KX_JOBS:-4}" --target Kestrix kx_status_cycle_bench kx_monitor_probe >/dev/null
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
python3 - "$work/pages/online.html" <<'PAGE'
import sys
rows = "".join("<TR><TD>Port %d packets</TD><TD ALIGN=CENTER>%d</TD></TR>\r\n" % (i, i * 7919) for i in range(80))
page = ("<HTML><HEAD><TITLE>Verlane BR-7 - Status</TITLE></HEAD><BODY>\r\n<TABLE BORDER=1>\r\n"
        "<TR><TD>Connection Type</TD><TD ALIGN=CENTER>PPPoE</TD></TR>\r\n"
        "<TR><TD>IP Address</TD><TD ALIGN=CENTER>84.133.20.7</TD></TR>\r\n"
        "<TR><TD>Connection Time</TD><TD ALIGN=CENTER>01:02:03</TD></TR>\r\n" + rows)
page = page[:5 * 1024 - 30] + "</TABLE></BODY></HTML>\r\n"
open(sys.argv[1], "w", newline="").write(page)
PAGE

# Kestrix polls /status.htm, inadyn /checkip.htm: the same page, told apart in the request log.
python3 "$top/tools/router-sim/router-sim" --pages "$work/pages" --status /status.htm --page online.html \
  --route /checkip.htm online.html --log "$work/requests.jsonl" --port 0 >"$work/sim.log" 2>&1 &
pids+=($!)
port=""
for _ in $(seq 1 100); do
  port=$(grep -o 'listening on http://127.0.0.1:[0-9]*' "$work/sim.log" | grep -o '[0-9]*$' || true)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "status-cycle: the router simulator did not start" >&2; cat "$work/sim.log" >&2; exit 1; }
echo "router simulator on 127.0.0.1:$port, page $(wc -c <"$work/pages/online.html") bytes"

mkdir -p "$work/program" "$work/home/.config" "$work/run"
chmod 700 "$work/run"
cp "$build/monitor/Kestrix" "$work/program/Kestrix"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run"
"$probe" prepare "$port"
QT_QPA_PLATFORM=offscreen "$work/program/Kestrix" >"$work/kestrix.log" 2>&1 &
kestrix=$!
pids+=("$kestrix")

# inadyn knows the address already (its cache), so a poll is a check and never an update.
mkdir -p "$work/inadyn-cache"
printf '84.133.20.7' >"$work/inadyn-cache/bench.example.org.cache"
cat >"$work/inadyn.conf" <<CONF
period = 30
custom bench {
    ssl            = false
    checkip-server = 127.0.0.1:$port
    checkip-path   = /checkip.htm
    checkip-ssl    = false
    ddns-server    = 127.0.0.1:$port
    ddns-path      = "/nic/update?hostname=%h&myip=%i"
    username       = bench
    password       = bench
    hostname       = bench.example.org
}
CONF
"$inadyn" --foreground --no-pidfile --config="$work/inadyn.conf" --cache-dir="$work/inadyn-cache" \
  >"$work/inadyn.log" 2>&1 &
inadyn_pid=$!
pids+=("$inadyn_pid")

"$probe" wait-ip 84.133.20.7 20000 >/dev/null
sleep 3 # past the start-up of both
echo "== 1. CPU per poll of the running programs over ${seconds} s (target: Kestrix at most inadyn)"
result=$(python3 "$top/benchmarks/cpu-per-poll.py" --log "$work/requests.jsonl" --seconds "$seconds" \
  --nudge "$inadyn_pid" "Kestrix:$kestrix:/status.htm" "inadyn:$inadyn_pid:/checkip.htm")
echo "$result" | head -n -1
kill "$inadyn_pid" 2>/dev/null || true
if grep -q '"/nic/update"' "$work/requests.jsonl"; then
  echo "status-cycle: inadyn sent an update, its figure holds more than polls" >&2
fi
echo "$result" | tail -1 | awk '{ split($1, k, "="); split($2, i, "=");
  printf "Kestrix per cycle / inadyn per poll: %.2f (%s)\n", k[2] / i[2], k[2] <= i[2] ? "met" : "NOT met" }'

echo "== 2. the cycle alone in one process, without the tray view (Google Benchmark)"
"$build/benchmarks/kx_status_cycle_bench"
"$build/benchmarks/kx_status_cycle_bench" --router="127.0.0.1:$port"

echo "== 3. WAN-IP change to CurrentIP, interval 1 s (target: at most 1100 ms)"
delays=()
for i in $(seq 1 10); do
  ip="84.1.$i.$((i + 10))"
  delays+=("$("$probe" wait-ip "$ip" 5000 "$port" "/__sim/wanip?ip=$ip&old=84.133.20.7")")
done
printf '%s\n' "${delays[@]}" | awk '{ s += $1; if (NR == 1 || $1 < lo) lo = $1; if ($1 > hi) hi = $1 }
  END { printf "delay over %d changes: min %d ms, mean %.0f ms, max %d ms\n", NR, lo, s / NR, hi }'

if [ "$soak" -gt 0 ]; then
  echo "== 4. resident memory of Kestrix, once a minute for $soak minutes"
  for m in $(seq 0 "$soak"); do
    [ "$m" -gt 0 ] && sleep 60
    echo "minute $m: $(awk '/VmRSS/ { print $2, $3 }' "/proc/$kestrix/status")"
  done
fi
