#!/usr/bin/env python3
"""CPU per poll of programs that poll the router simulator (a helper of status-cycle.sh).

  cpu-per-poll.py --log SIM_LOG --seconds N [--nudge PID] NAME:PID:PATH ...

Over the same N seconds it reads each program's CPU time (user and system, all its threads,
also those that ended meanwhile) from the kernel's CPU clock of the process, and counts the
program's requests for PATH in the simulator's request log (router-sim --log: one JSON object a
line). Prints one line per program: polls, CPU in ms, CPU per poll in microseconds; the last line
is "NAME=US ..." for the calling script. --nudge sends SIGUSR2 to PID once a second (inadyn's
"check now"), for a program whose own period cannot be as short as a second.
"""

import argparse
import json
import os
import signal
import sys
import time


def process_cpu_seconds(pid):
    # The CPU clock of another process (Linux: CPUCLOCK_SCHED of the whole thread group).
    return time.clock_gettime((~pid << 3) | 2)


def polls(log, paths):
    counts = {path: 0 for path in paths}
    with open(log, encoding="utf-8") as f:
        for line in f:
            try:
                path = json.loads(line).get("path")
            except ValueError:
                continue  # a line being written
            if path in counts:
                counts[path] += 1
    return counts


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--log", required=True)
    parser.add_argument("--seconds", type=float, required=True)
    parser.add_argument("--nudge", type=int)
    parser.add_argument("programs", nargs="+", metavar="NAME:PID:PATH")
    args = parser.parse_args()
    programs = []
    for spec in args.programs:
        name, pid, path = spec.split(":", 2)
        programs.append((name, int(pid), path))
    paths = [p[2] for p in programs]

    start_cpu = {name: process_cpu_seconds(pid) for name, pid, _ in programs}
    start_polls = polls(args.log, paths)
    deadline = time.monotonic() + args.seconds
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            break
        if args.nudge:
            os.kill(args.nudge, signal.SIGUSR2)
        time.sleep(min(1.0, left))
    end_cpu = {name: process_cpu_seconds(pid) for name, pid, _ in programs}
    end_polls = polls(args.log, paths)

    results = []
    for name, _, path in programs:
        count = end_polls[path] - start_polls[path]
        cpu = end_cpu[name] - start_cpu[name]
        if count <= 0:
            print("cpu-per-poll: %s made no request for %s in %.0f s" % (name, path, args.seconds), file=sys.stderr)
            return 1
        per_poll = cpu / count * 1e6
        print("%-8s %4d polls, %7.1f ms CPU, %7.0f us CPU per poll" % (name, count, cpu * 1e3, per_poll))
        results.append("%s=%.0f" % (name, per_poll))
    print(" ".join(results))
    return 0


if __name__ == "__main__":
    sys.exit(main())
