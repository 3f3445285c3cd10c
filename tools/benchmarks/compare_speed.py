#!/usr/bin/env python3
"""Perft and search speed of vossik beside peer engines, measured interleaved.

usage: compare_speed.py BUILD_DIR [--base DIR] [--rounds N] [--movetime MS]
                        [--only perft|search]

Perft: whole-process wall time of `vossik-perft DEPTH FEN` against stockfish's
`go perft DEPTH` (also whole-process: start, set-up, count, quit). Search: nodes per
second from the last info line of `go movetime MS` with Hash 32 and one thread, and the
peak resident size of vossik. Each round runs every engine once on every case, so the
machine's load falls on all of them alike; medians over the rounds are printed. --base
adds an older build's binaries (vossik-perft, vossik) to the same rounds.
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import time

START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
QUIET = "r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 9"

PERFT_CASES = [("start", START, 6), ("kiwipete", KIWIPETE, 5)]
SEARCH_CASES = [("start", START), ("kiwipete", KIWIPETE), ("quiet", QUIET)]

STOCKFISH = "/usr/games/stockfish"
PEERS = {"glaurung": "/usr/games/glaurung", "toga2": "/usr/games/toga2"}


def timed(cmd, stdin_text):
    t0 = time.perf_counter()
    out = subprocess.run(cmd, input=stdin_text, capture_output=True, text=True, check=True)
    return time.perf_counter() - t0, out.stdout


def vossik_perft(build, fen, depth):
    secs, out = timed([os.path.join(build, "vossik-perft"), str(depth), fen], "")
    return secs, int(re.search(r"Nodes: (\d+)", out).group(1))


def stockfish_perft(fen, depth):
    script = f"uci\nposition fen {fen}\ngo perft {depth}\nquit\n"
    secs, out = timed([STOCKFISH], script)
    return secs, int(re.search(r"Nodes searched: (\d+)", out).group(1))


class Uci:
    def __init__(self, cmd, options):
        self.p = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True, bufsize=1,
                                  encoding="latin-1")
        self.send("uci")
        self.wait("uciok")
        for name, value in options:
            self.send(f"setoption name {name} value {value}")
        self.send("isready")
        self.wait("readyok")

    def send(self, line):
        self.p.stdin.write(line + "\n")
        self.p.stdin.flush()

    def wait(self, word):
        lines = []
        while True:
            line = self.p.stdout.readline()
            if not line:
                raise RuntimeError(f"engine ended before '{word}'")
            lines.append(line)
            if line.startswith(word):
                return lines

    def search(self, fen, movetime):
        self.send("ucinewgame")
        self.send(f"position fen {fen}")
        self.send("isready")
        self.wait("readyok")
        self.send(f"go movetime {movetime}")
        lines = self.wait("bestmove")
        nps = [int(m.group(1)) for l in lines for m in [re.search(r"\bnps (\d+)", l)] if m]
        rss = peak_rss(self.p.pid)
        return (nps[-1] if nps else 0), rss

    def quit(self):
        self.send("quit")
        self.p.wait(timeout=10)


def peak_rss(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--base")
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--movetime", type=int, default=3000)
    ap.add_argument("--only", choices=["perft", "search"])
    args = ap.parse_args()

    if args.only != "search":
        results = {}
        for _ in range(args.rounds):
            for name, fen, depth in PERFT_CASES:
                vs, vn = vossik_perft(args.build, fen, depth)
                ss, sn = stockfish_perft(fen, depth)
                if vn != sn:
                    sys.exit(f"perft {name}: vossik {vn} leaves, stockfish {sn}")
                results.setdefault(name, ([], [], []))
                results[name][0].append(vs)
                results[name][1].append(ss)
                if args.base:
                    results[name][2].append(vossik_perft(args.base, fen, depth)[0])
        print("perft (whole-process seconds, median of %d)" % args.rounds)
        for name, fen, depth in PERFT_CASES:
            v, s = (statistics.median(x) for x in results[name][:2])
            line = (f"  {name:9s} depth {depth}: vossik {v:.3f}  stockfish {s:.3f}  "
                    f"speed ratio {s / v:.3f}")
            if args.base:
                b = statistics.median(results[name][2])
                line += f"  base {b:.3f} (ratio {s / b:.3f})"
            print(line)
            print(f"      runs {[round(x, 3) for x in results[name][0]]} stockfish "
                  f"{[round(x, 3) for x in results[name][1]]} base "
                  f"{[round(x, 3) for x in results[name][2]]}")

    if args.only != "perft":
        engines = {"vossik": ([os.path.join(args.build, "vossik")],
                              [("Hash", 32)])}
        if args.base:
            engines["base"] = ([os.path.join(args.base, "vossik")], [("Hash", 32)])
        for name, path in PEERS.items():
            engines[name] = ([path], [("Hash", 32), ("Threads", 1)])
        nps = {}
        rss = []
        for _ in range(args.rounds):
            for case, fen in SEARCH_CASES:
                for name, (cmd, options) in engines.items():
                    e = Uci(cmd, options)
                    n, r = e.search(fen, args.movetime)
                    e.quit()
                    nps.setdefault((case, name), []).append(n)
                    if name == "vossik":
                        rss.append(r)
        print("search nps (go movetime %d, Hash 32, one thread; median of %d)" %
              (args.movetime, args.rounds))
        for case, _ in SEARCH_CASES:
            med = {n: statistics.median(nps[(case, n)]) for n in engines}
            peer = max(med[n] for n in PEERS)
            if args.base:
                row_base = f"  base/faster peer {med['base'] / peer:.2f}"
            else:
                row_base = ""
            row = "  ".join(f"{n} {med[n]:.0f}" for n in engines)
            print(f"  {case:9s} {row}  vossik/faster peer {med['vossik'] / peer:.2f}{row_base}")
        print(f"vossik peak resident size: {max(rss)} kB")


if __name__ == "__main__":
    main()
