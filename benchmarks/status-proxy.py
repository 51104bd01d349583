#!/usr/bin/env python3
"""The status proxy of a running Kestrix next to nginx serving the same bytes (helper of
status-proxy.sh, which starts Kestrix against the router simulator).

  status-proxy.py --kestrix PID --port PORT --nginx PATH --work FOLDER [--seconds N] [--repeat N]

Everything goes to 127.0.0.1. The page is the proxy's cached status page; nginx (one worker,
access log off, never a service) serves those bytes as a static file from FOLDER. Both are loaded
by wrk from outside their processes. Figures, for each server from the same run:
  1. memory per idle connection: the resident memory a fresh server gains with 1000 connections
     from other addresses that sent nothing, and with 1000 that each had one answer;
  2. at 1, 16 and 64 connections, each run REPEAT times, the servers taking turns: requests per
     second, p99 latency, and CPU per request (user and system, every thread, from the kernel's
     CPU clock of each process over the run, divided by the requests wrk counted);
  3. the rate of 16 connections while 1000 idle connections from other addresses are held open
     (one closed by the server is opened again), against that server's rate without them.
Targets: at each count at least 2x nginx's requests per second, p99 at most nginx's, CPU per
request at most 2x nginx's; with the idle connections at least half the rate; at most 16 kB per
idle connection.
"""

import argparse
import os
import re
import resource
import selectors
import socket
import statistics
import subprocess
import sys
import threading
import time
import urllib.request

IDLE = 1000
IDLE_PER_ADDRESS = 20  # from 127.0.0.2 on, within the proxy's limit per address


def cpu_seconds(pids):
    # The CPU clock of another process (Linux: CPUCLOCK_SCHED of the whole thread group).
    return sum(time.clock_gettime((~pid << 3) | 2) for pid in pids)


def rss_kib(pids):
    total = 0
    for pid in pids:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    total += int(line.split()[1])
    return total


def children(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return []


def fetch(port, path):
    with urllib.request.urlopen("http://127.0.0.1:%d%s" % (port, path), timeout=5) as r:
        return r.read()


def wait_for(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            if condition():
                return
        except OSError:
            pass
        time.sleep(0.1)
    sys.exit("status-proxy: %s within %d s" % (what, seconds))


def idle_source(i):
    return "127.0.0.%d" % (2 + i // IDLE_PER_ADDRESS)


def open_idle(port, count, request=None):
    """Count connections from other addresses; with Request, each sends it and reads its answer."""
    sockets = []
    for i in range(count):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.bind((idle_source(i), 0))
        s.settimeout(5)
        s.connect(("127.0.0.1", port))
        sockets.append(s)
    if request:
        for s in sockets:
            s.sendall(request)
        for s in sockets:
            data = b""
            while b"\r\n\r\n" not in data:
                data += s.recv(65536)
            head, _, body = data.partition(b"\r\n\r\n")
            length = int(re.search(rb"(?i)content-length:\s*(\d+)", head).group(1))
            while len(body) < length:
                body += s.recv(65536)
    return sockets


class IdleHolder(threading.Thread):
    """Keeps Count connections from other addresses open that send nothing; one the server closes
    is opened again, as a client that wants to hold the places would."""

    def __init__(self, port, count):
        super().__init__(daemon=True)
        self.port, self.count = port, count
        self.selector = selectors.DefaultSelector()
        self.stop = threading.Event()
        self.open = 0
        self.reopened = 0

    def connect(self, i):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.bind((idle_source(i), 0))
        s.setblocking(False)
        s.connect_ex(("127.0.0.1", self.port))
        self.selector.register(s, selectors.EVENT_READ, i)
        self.open += 1

    def run(self):
        for i in range(self.count):
            self.connect(i)
        while not self.stop.is_set():
            for key, _ in self.selector.select(timeout=0.2):
                try:
                    data = key.fileobj.recv(4096)
                except OSError:
                    data = b""
                if not data:
                    self.selector.unregister(key.fileobj)
                    key.fileobj.close()
                    self.open -= 1
                    self.reopened += 1
                    self.connect(key.data)
        for key in list(self.selector.get_map().values()):
            key.fileobj.close()


def wrk(wrk_path, port, path, connections, seconds):
    threads = min(connections, 8)
    out = subprocess.run([wrk_path, "-t%d" % threads, "-c%d" % connections, "-d%ds" % seconds, "--latency",
                          "http://127.0.0.1:%d%s" % (port, path)], capture_output=True, text=True,
                         timeout=seconds + 60).stdout
    units = {"us": 1.0, "ms": 1000.0, "s": 1e6}
    p99 = re.search(r"^\s*99%\s+([\d.]+)(us|ms|s)\s*$", out, re.M)
    requests = re.search(r"^\s*(\d+) requests in", out, re.M)
    rate = re.search(r"^Requests/sec:\s+([\d.]+)", out, re.M)
    if not (p99 and requests and rate):
        sys.exit("status-proxy: wrk gave no figures:\n" + out)
    errors = 0
    for m in re.finditer(r"Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+)", out):
        errors += sum(int(g) for g in m.groups())
    m = re.search(r"Non-2xx or 3xx responses: (\d+)", out)
    if m:
        errors += int(m.group(1))
    return {"rps": float(rate.group(1)), "p99": float(p99.group(1)) * units[p99.group(2)],
            "requests": int(requests.group(1)), "errors": errors}


class Server:
    def __init__(self, name, port, pids):
        self.name, self.port, self.pids = name, port, pids

    def load(self, wrk_path, path, connections, seconds):
        before = cpu_seconds(self.pids)
        r = wrk(wrk_path, self.port, path, connections, seconds)
        r["cpu_us"] = (cpu_seconds(self.pids) - before) * 1e6 / max(r["requests"], 1)
        return r


def memory_per_idle(server, request=None):
    before = rss_kib(server.pids)
    sockets = open_idle(server.port, IDLE, request)
    time.sleep(1.0)  # settled, and well within the proxy's time for a whole request
    after = rss_kib(server.pids)
    for s in sockets:
        s.close()
    time.sleep(1.0)
    return (after - before) * 1.024 / IDLE  # kB


def start_nginx(nginx, work, page):
    site = os.path.join(work, "nginx")
    for d in ("html", "logs", "tmp"):
        os.makedirs(os.path.join(site, d), exist_ok=True)
    with open(os.path.join(site, "html", "status.htm"), "wb") as f:
        f.write(page)
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    user = "user root;\n" if os.geteuid() == 0 else ""
    conf = os.path.join(site, "nginx.conf")
    with open(conf, "w") as f:
        f.write("""%(user)sworker_processes 1;
worker_rlimit_nofile 8192;
pid %(site)s/nginx.pid;
error_log %(site)s/logs/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  sendfile on;
  tcp_nodelay on;
  keepalive_requests 1000000;
  default_type text/html;
  client_body_temp_path %(site)s/tmp; proxy_temp_path %(site)s/tmp; fastcgi_temp_path %(site)s/tmp;
  uwsgi_temp_path %(site)s/tmp; scgi_temp_path %(site)s/tmp;
  server { listen 127.0.0.1:%(port)d; root %(site)s/html; }
}
""" % {"user": user, "site": site, "port": port})
    process = subprocess.Popen([nginx, "-p", site, "-c", conf, "-g", "daemon off;"])
    wait_for(lambda: fetch(port, "/status.htm") == page, 10, "nginx did not serve the page")
    wait_for(lambda: children(process.pid), 10, "nginx started no worker")
    return process, Server("nginx", port, [process.pid] + children(process.pid))


def verdict(ok):
    return "met" if ok else "NOT met"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--kestrix", type=int, required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--nginx", required=True)
    parser.add_argument("--wrk", default="wrk")
    parser.add_argument("--work", required=True)
    parser.add_argument("--seconds", type=int, default=5)
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, min(hard, 8192)), hard))

    path = "/status.htm"
    proxy = Server("proxy", args.port, [args.kestrix])
    wait_for(lambda: fetch(args.port, path).startswith(b"<!-- StatusProxy -->\r\n<HTML>"), 30,
             "the proxy served no cached status page")
    page = fetch(args.port, path)
    nginx_process, nginx = start_nginx(args.nginx, args.work, page)
    servers = [proxy, nginx]
    try:
        print("page %s: %d bytes from both; wrk %d s a run, %d runs each, the servers taking turns"
              % (path, len(page), args.seconds, args.repeat))

        print("== 1. memory per idle connection, %d connections from other addresses, fresh servers" % IDLE)
        request = b"GET " + path.encode() + b" HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
        memory = {}
        for s in servers:
            silent = memory_per_idle(s)
            answered = memory_per_idle(s, request)
            memory[s.name] = max(silent, answered)
            print("  %-6s sent nothing %6.1f kB   had one answer %6.1f kB" % (s.name, silent, answered))

        print("== 2. load: requests per second, p99, CPU per request (median of %d runs)" % args.repeat)
        results = {}
        for connections in (1, 16, 64):
            runs = {s.name: [] for s in servers}
            for _ in range(args.repeat):
                for s in servers:
                    runs[s.name].append(s.load(args.wrk, path, connections, args.seconds))
            for s in servers:
                rs = runs[s.name]
                results[(s.name, connections)] = {k: statistics.median(r[k] for r in rs)
                                                  for k in ("rps", "p99", "cpu_us")}
                m = results[(s.name, connections)]
                print("  %2d conn %-6s %9.0f req/s   p99 %8.1f us   CPU %6.2f us/req   errors %d   (runs: %s)"
                      % (connections, s.name, m["rps"], m["p99"], m["cpu_us"], sum(r["errors"] for r in rs),
                         " ".join("%.0f" % r["rps"] for r in rs)))

        print("== 3. 16 connections while %d idle connections from other addresses are held" % IDLE)
        kept = {}
        for s in servers:
            holder = IdleHolder(s.port, IDLE)
            holder.start()
            time.sleep(1.0)
            r = s.load(args.wrk, path, 16, args.seconds)
            holder.stop.set()
            holder.join()
            kept[s.name] = r["rps"] / results[(s.name, 16)]["rps"]
            print("  %-6s %9.0f req/s = %3.0f %% of its rate   p99 %8.1f us   errors %d   idle reopened %d"
                  % (s.name, r["rps"], 100 * kept[s.name], r["p99"], r["errors"], holder.reopened))
            time.sleep(1.0)

        print("== targets")
        for connections in (1, 16, 64):
            p, n = results[("proxy", connections)], results[("nginx", connections)]
            print("  %2d conn: req/s %.2fx nginx (>= 2: %s)   p99 %.2fx (<= 1: %s)   CPU/req %.2fx (<= 2: %s)"
                  % (connections, p["rps"] / n["rps"], verdict(p["rps"] >= 2 * n["rps"]), p["p99"] / n["p99"],
                     verdict(p["p99"] <= n["p99"]), p["cpu_us"] / n["cpu_us"],
                     verdict(p["cpu_us"] <= 2 * n["cpu_us"])))
        print("  idle connections: proxy keeps %.0f %% of its rate (>= 50 %%: %s)"
              % (100 * kept["proxy"], verdict(kept["proxy"] >= 0.5)))
        print("  memory: proxy %.1f kB per idle connection (<= 16 kB: %s)"
              % (memory["proxy"], verdict(memory["proxy"] <= 16)))
    finally:
        nginx_process.terminate()
        try:
            nginx_process.wait(10)
        except subprocess.TimeoutExpired:
            nginx_process.kill()


if __name__ == "__main__":
    main()
