#!/usr/bin/env python3
"""Threads against one thread on the bench positions: time to a fixed depth and speed.

Usage: smp.py ENGINE [--target-ms T | --depth D] [--threads 1,4] [--positions N] [--rounds R]

Each bench position is searched to a depth once per thread count and round, the counts
interleaved so that the load of the machine falls on all of them alike. The depth is D, or
for each position the one that one thread completes in about T milliseconds. The time and the
nodes come from the engine's last "info depth D" line; the figures are medians over the
positions, and the ratios are taken per position before their median.
"""
import argparse
import math
import os
import re
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
WORKDIR = tempfile.mkdtemp(prefix="smp-")
INFO = re.compile(r"^info depth (\d+) .*? time (\d+) nodes (\d+) ")


def bench_positions():
    with open(os.path.join(HERE, "..", "src", "frontend", "bench.cpp")) as f:
        text = f.read()
    block = text.split("benchPositions[] = {", 1)[1].split("};", 1)[0]
    return re.findall(r'"([^"]+)"', block)


def search(engine, fen, go, threads, depth=None):
    """The (depth, milliseconds, nodes) of each completed depth, the last report of a
    depth counting (a failed aspiration window reports the depth again)."""
    lines = ["uci", "setoption name Threads value %d" % threads, "isready",
             "position fen " + fen, go]
    proc = subprocess.Popen([engine], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            encoding="latin-1", cwd=WORKDIR)  # the transcript goes there
    proc.stdin.write("\n".join(lines) + "\n")
    proc.stdin.flush()
    done = {}
    for line in proc.stdout:
        m = INFO.match(line)
        if m:
            done[int(m.group(1))] = (int(m.group(2)), int(m.group(3)))
        if line.startswith("bestmove"):
            break
    proc.stdin.write("quit\n")
    proc.stdin.close()
    proc.wait()
    if depth is not None and depth not in done:
        sys.exit("no info line for depth %d: %s" % (depth, fen))
    return done


def calibrate(engine, fen, target_ms):
    """The depth that one thread completes closest to target_ms."""
    done = search(engine, fen, "go movetime %d" % (target_ms * 3), 1)
    # A depth is complete once the next one reports: a failed aspiration window reports
    # its depth before the depth is done.
    complete = [d for d in done if d + 1 in done] or [min(done)]
    return min(complete, key=lambda d: abs(math.log(max(done[d][0], 1) / target_ms)))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("engine")
    ap.add_argument("--depth", type=int, default=0, help="fixed depth (0 = calibrate)")
    ap.add_argument("--target-ms", type=int, default=5000,
                    help="calibration: the depth one thread completes in about this time")
    ap.add_argument("--threads", default="1,4")
    ap.add_argument("--positions", type=int, default=0, help="first N only (0 = all)")
    ap.add_argument("--rounds", type=int, default=1)
    args = ap.parse_args()
    engine = os.path.abspath(args.engine)
    counts = [int(t) for t in args.threads.split(",")]
    fens = bench_positions()
    if args.positions:
        fens = fens[:args.positions]
    depths = []
    for i, fen in enumerate(fens):
        depths.append(args.depth or calibrate(engine, fen, args.target_ms))
        print("position %2d: depth %d" % (i + 1, depths[-1]), flush=True)
    runs = {t: [[] for _ in fens] for t in counts}
    for r in range(args.rounds):
        for i, fen in enumerate(fens):
            order = counts if (i + r) % 2 == 0 else counts[::-1]
            for t in order:
                d = depths[i]
                ms, nodes = search(engine, fen, "go depth %d" % d, t, d)[d]
                runs[t][i].append((ms, nodes))
                print("round %d position %2d depth %2d threads %d: %6d ms %11d nodes" % (
                    r + 1, i + 1, d, t, ms, nodes), flush=True)

    def med_time(t, i):
        return statistics.median(ms for ms, _ in runs[t][i])

    def med_nps(t, i):
        return statistics.median(n * 1000 / max(ms, 1) for ms, n in runs[t][i])

    base = counts[0]
    print("\n%s, %d positions, %d round(s)" % (
        "depth %d" % args.depth if args.depth else "depths for %d ms" % args.target_ms,
        len(fens), args.rounds))
    for t in counts:
        times = [med_time(t, i) for i in range(len(fens))]
        nps = [med_nps(t, i) for i in range(len(fens))]
        line = "threads %2d: median time %7.0f ms, median nps %10.0f" % (
            t, statistics.median(times), statistics.median(nps))
        if t != base:
            time_ratio = [med_time(t, i) / max(med_time(base, i), 1) for i in range(len(fens))]
            nps_ratio = [med_nps(t, i) / med_nps(base, i) for i in range(len(fens))]
            line += ", median time ratio %.3f, median nps ratio %.3f" % (
                statistics.median(time_ratio), statistics.median(nps_ratio))
        print(line)


if __name__ == "__main__":
    main()
