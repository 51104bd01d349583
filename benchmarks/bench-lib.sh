# Shared by the benchmark scripts (sourced): a work folder that goes with the script, the peers
# they start, the 5 KB online page they poll, and a private home for the Kestrix they run.

# A temporary folder in $work whose peers in $pids end with the script.
bench_work() { # name
  work=$(mktemp -d "${TMPDIR:-/tmp}/kx-$1-XXXXXX")
  pids=()
  trap bench_cleanup EXIT
}
bench_cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}

# Prints the port of a peer once its log says where it listens.
bench_port_of() { # log
  local port=""
  for _ in $(seq 1 100); do
    port=$(grep -o 'listening on http://127.0.0.1:[0-9]*' "$1" | grep -o '[0-9]*$' || true)
    [ -n "$port" ] && { echo "$port"; return 0; }
    sleep 0.1
  done
  echo "benchmark: a peer did not start:" >&2
  cat "$1" >&2
  return 1
}

# Starts the router simulator (its options after the log) in this shell, so that it ends with the
# script, and sets the variable named first to its port.
bench_router_sim() { # variable log options...
  local var="$1" log="$2" found
  shift 2
  python3 "$top/tools/router-sim/router-sim" "$@" --port 0 >"$log" 2>&1 &
  pids+=($!)
  found=$(bench_port_of "$log")
  printf -v "$var" '%s' "$found"
}

# An online page of the default router family, padded with table rows to about Size bytes.
bench_online_page() { # file size
  python3 - "$1" "$2" <<'PAGE'
import sys
path, size = sys.argv[1], int(sys.argv[2])
head = ("<HTML><HEAD><TITLE>Verlane BR-7 - Status</TITLE></HEAD><BODY>\r\n<TABLE BORDER=1>\r\n"
        "<TR><TD>Connection Type</TD><TD ALIGN=CENTER>PPPoE</TD></TR>\r\n"
        "<TR><TD>IP Address</TD><TD ALIGN=CENTER>84.133.20.7</TD></TR>\r\n"
        "<TR><TD>Connection Time</TD><TD ALIGN=CENTER>01:02:03</TD></TR>\r\n")
tail = "</TABLE></BODY></HTML>\r\n"
# The length is kept as the rows grow: a sum over all rows per row is quadratic for 50 MB.
rows, i, length = [], 0, len(head) + len(tail)
while length < size:
    rows.append("<TR><TD>Port %d packets</TD><TD ALIGN=CENTER>%d</TD></TR>\r\n" % (i, i * 7919))
    length += len(rows[-1])
    i += 1
page = head + "".join(rows)
open(path, "w", newline="").write(page[:size - len(tail)] + tail)
PAGE
}

# A private program folder and home for a Kestrix copied from the build: HOME, XDG_CONFIG_HOME and
# XDG_RUNTIME_DIR point into $work.
bench_kestrix_home() {
  mkdir -p "$work/program" "$work/home/.config" "$work/run"
  chmod 700 "$work/run"
  cp "$build/monitor/Kestrix" "$work/program/Kestrix"
  export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run"
}
