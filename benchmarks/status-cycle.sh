#!/usr/bin/env bash
# The status cycle, measured against the router simulator on 127.0.0.1 on a 5 KB status page:
#  1. CPU per status cycle of the running Kestrix (offscreen, with its tray icon and menu,
#     interval 1 s, one dynamic-DNS service) next to inadyn's CPU per poll of the same page (one
#     service, period = 1), in the same run, over several windows; the median ratio is the figure.
#     inadyn (Debian's package, installed by scripts/install-deps --tests) runs in the foreground
#     with a config of its own. Polls are counted in the simulator's request log, CPU is read from
#     the kernel's CPU clock of each process. Target: Kestrix at most inadyn.
#  2. Per GET: user-space instructions of one cycle (callgrind, the difference of two runs of the
#     cycle in one process, so that start-up does not count; target at most 150k) and system calls
#     of the running Kestrix and inadyn (strace -c over a window).
#  3. The cycle alone in one process (Google Benchmark, no tray view): the page from memory, through
#     the request executor from the simulator, and a bare libcurl GET of the page beside it.
#  4. Big pages: a 1 MB status page, cycle against the libcurl floor (target at most 2x), with page
#     faults; a 50 MB page, bytes pulled per minute at a 5 s interval (target at most 30 MB).
#  5. The delay from a WAN-IP change at the simulator to the new CurrentIP in the settings store
#     of the running Kestrix, over 10 changes. Target: at most 1100 ms.
#  6. With --soak MINUTES: Kestrix's resident memory once a minute for that long.
# Usage: benchmarks/status-cycle.sh [build folder] [--seconds N] [--soak MINUTES]; the build folder
# must be configured with the tests (KX_BUILD_TESTS=ON, the default), which bring the benchmarks.
# N is the length of all CPU windows of 1 together (default 60).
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
for tool in valgrind strace; do
  command -v "$tool" >/dev/null || { echo "status-cycle: $tool is missing (scripts/install-deps --tests installs it)" >&2; exit 1; }
done
build=$(cd "$build" && pwd)
cmake --build "$build" --parallel "${KX_JOBS:-4}" --target Kestrix kx_status_cycle_bench kx_monitor_probe >/dev/null
probe="$build/benchmarks/kx_monitor_probe"
bench="$build/benchmarks/kx_status_cycle_bench"

. "$top/benchmarks/bench-lib.sh"
bench_work cycle-bench

# A 5 KB online page of the default router family. Kestrix polls /status.htm, inadyn
# /checkip.htm: the same page, told apart in the request log.
mkdir -p "$work/pages"
bench_online_page "$work/pages/online.html" 5114
bench_router_sim port "$work/sim.log" --pages "$work/pages" --status /status.htm --page online.html \
  --route /checkip.htm online.html --log "$work/requests.jsonl"
echo "router simulator on 127.0.0.1:$port, page $(wc -c <"$work/pages/online.html") bytes"

bench_kestrix_home
"$probe" prepare "$port"
# The dynamic-DNS service of the probe's settings, pointed at the simulator like inadyn's.
printf '[FreeDNS-bench]\r\nNormalService=http://127.0.0.1:%s/nic/update?hostname=[id]&myip=[ip]\r\n' "$port" \
  >"$work/program/Kestrix.ini"
QT_QPA_PLATFORM=offscreen "$work/program/Kestrix" >"$work/kestrix.log" 2>&1 &
kestrix=$!
pids+=("$kestrix")

# inadyn knows the address already (its cache), so a poll is a check and never an update.
mkdir -p "$work/inadyn-cache"
printf '84.133.20.7' >"$work/inadyn-cache/bench.example.org.cache"
cat >"$work/inadyn.conf" <<CONF
period = 1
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

windows=5
echo "== 1. CPU per poll of the running programs, $windows windows of $((seconds / windows)) s (target: Kestrix at most inadyn)"
ratios=()
for w in $(seq 1 "$windows"); do
  result=$(python3 "$top/benchmarks/cpu-per-poll.py" --log "$work/requests.jsonl" --seconds "$((seconds / windows))" \
    "Kestrix:$kestrix:/status.htm" "inadyn:$inadyn_pid:/checkip.htm")
  echo "$result" | head -n -1 | sed "s/^/window $w: /"
  ratios+=("$(echo "$result" | tail -1 | awk '{ split($1, k, "="); split($2, i, "="); printf "%.3f", k[2] / i[2] }')")
done
median=$(printf '%s\n' "${ratios[@]}" | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
echo "Kestrix per cycle / inadyn per poll, median of $windows windows: $median ($(awk -v m="$median" 'BEGIN { print (m <= 1 ? "met" : "NOT met") }'))"
if grep -q '"/nic/update"' "$work/requests.jsonl"; then
  echo "status-cycle: an update was sent, the figures hold more than polls" >&2
fi

echo "== 2. per GET: instructions of one cycle, system calls of the running programs"
instructions() { # cycles -> instructions of the whole process
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$bench" --router="127.0.0.1:$port" --cycles="$1" 2>&1 |
    grep -o 'Collected : [0-9]*' | grep -o '[0-9]*$'
}
i10=$(instructions 10)
i60=$(instructions 60)
echo "user-space instructions per cycle (one GET and one pass over the page): $(((i60 - i10) / 50)) (target: at most 150000)"
syscalls() { # name pid path
  local before after calls
  before=$(grep -c "\"$3\"" "$work/requests.jsonl" || true)
  timeout -s INT 10 strace -f -c -q -p "$2" -o "$work/strace-$1.txt" >/dev/null 2>&1 || true
  after=$(grep -c "\"$3\"" "$work/requests.jsonl" || true)
  calls=$(awk '/^[ ]*[0-9.]+[ ]+[0-9.]+[ ]+[0-9]+[ ]+[0-9]+/ { n += $4 } END { print n + 0 }' "$work/strace-$1.txt")
  echo "$1: $calls system calls in $((after - before)) polls, $(awk -v c="$calls" -v p="$((after - before))" 'BEGIN { printf "%.0f", (p > 0 ? c / p : 0) }') per poll"
}
syscalls Kestrix "$kestrix" /status.htm
syscalls inadyn "$inadyn_pid" /checkip.htm
kill "$inadyn_pid" 2>/dev/null || true

echo "== 3. the cycle alone in one process, without the tray view (Google Benchmark)"
"$bench" --benchmark_filter=BM_StatusCycle
"$bench" --router="127.0.0.1:$port"

echo "== 4. big pages"
mkdir -p "$work/mb" "$work/mb50"
bench_online_page "$work/mb/online.html" $((1024 * 1024))
bench_online_page "$work/mb50/online.html" $((50 * 1024 * 1024))
bench_router_sim mb_port "$work/sim-mb.log" --pages "$work/mb" --status /status.htm --page online.html
"$bench" --router="127.0.0.1:$mb_port" --benchmark_format=csv 2>/dev/null >"$work/mb.csv"
# Columns: name, iterations, real time, CPU time, …, page faults last.
grep -E '_median' "$work/mb.csv" | awk -F, '{ gsub(/"/, "", $1); printf "1 MB page: %-62s %8.0f us CPU, %6.0f page faults\n", $1, $4, $NF }'
awk -F, '/BM_StatusCycle.*_median/ { k = $4 } /BM_LibcurlFloor.*_median/ { f = $4 }
  END { if (f > 0) printf "1 MB page: cycle / libcurl floor %.2f (target: at most 2, %s)\n", k / f, k / f <= 2 ? "met" : "NOT met" }' "$work/mb.csv"
bench_router_sim mb50_port "$work/sim-mb50.log" --pages "$work/mb50" --status /status.htm --page online.html
# What reaches this PC over loopback in 4 cycles (the set-up cycle and 3 more), the kernel's
# buffers included: the figure is for a quiet machine.
lo_rx() { awk '$1 == "lo:" { print $2 }' /proc/net/dev; }
rx0=$(lo_rx)
"$bench" --router="127.0.0.1:$mb50_port" --cycles=3 >/dev/null
per_cycle=$((($(lo_rx) - rx0) / 4))
echo "50 MB page: $((per_cycle / 1024)) KiB pulled per cycle, $((per_cycle * 12 / 1000000)) MB per minute at a 5 s interval (target: at most 30 MB)"

echo "== 5. WAN-IP change to CurrentIP, interval 1 s (target: at most 1100 ms)"
delays=()
for i in $(seq 1 10); do
  ip="84.1.$i.$((i + 10))"
  delays+=("$("$probe" wait-ip "$ip" 5000 "$port" "/__sim/wanip?ip=$ip&old=84.133.20.7")")
done
printf '%s\n' "${delays[@]}" | awk '{ s += $1; if (NR == 1 || $1 < lo) lo = $1; if ($1 > hi) hi = $1 }
  END { printf "delay over %d changes: min %d ms, mean %.0f ms, max %d ms\n", NR, lo, s / NR, hi }'

if [ "$soak" -gt 0 ]; then
  echo "== 6. resident memory of Kestrix, once a minute for $soak minutes"
  for m in $(seq 0 "$soak"); do
    [ "$m" -gt 0 ] && sleep 60
    echo "minute $m: $(awk '/VmRSS/ { print $2, $3 }' "/proc/$kestrix/status")"
  done
fi
