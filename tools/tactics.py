#!/usr/bin/env python3
"""Tactical suites cut from played games, with a strong engine as the judge.

    tactics.py make --pgn match/games.pgn --judge /usr/games/stockfish --judge-ms 2000 \\
        --candidates 900 --out suite.txt
    tactics.py run --suite suite.txt --ms 1000 \\
        --engine "selective|./vossik|Selective=true" --engine "glaurung|/usr/games/glaurung|"

tools/tactics-suite.txt holds 236 positions cut so from Vossik's own match games (against its
full-width mode and against Stockfish 15.1 at UCI_Elo 2100), judged by Stockfish 15.1 at 1 to
1.5 s a position. A suite line holds the moves from the start position, the key move and the judge's margin,
separated by " ; ". A position enters when the judge, searching two lines, finds one move
at least --margin centipawns ahead of every other while the game is not yet decided, and
that move is not a plain recapture on the square of the last move (with --easy-depth, nor
found by the judge at that small depth). `run` gives each engine
the same time per position, the engines taking turns position by position, so that a
machine under changing load treats them alike.
"""

import argparse
import concurrent.futures
import os
import random
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from match import Board, uci_text  # noqa: E402

MATE = 30000


class Uci:
    """A UCI engine on pipes, in a directory of its own."""

    def __init__(self, command, options=()):
        self.dir = tempfile.mkdtemp(prefix="tactics-")
        self.proc = subprocess.Popen(command, shell=True, cwd=self.dir, text=True, bufsize=1,
                                     encoding="latin-1",
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL)
        self.send("uci")
        self.wait("uciok")
        for name, value in options:
            self.send("setoption name %s value %s" % (name, value))
        self.send("isready")
        self.wait("readyok")

    def send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def wait(self, prefix):
        lines = []
        while True:
            line = self.proc.stdout.readline()
            if not line:
                raise RuntimeError("engine ended; last lines: %r" % lines[-5:])
            line = line.rstrip("\n")
            lines.append(line)
            if line.startswith(prefix):
                return lines

    def search(self, moves, ms):
        self.send("position startpos" + (" moves " + " ".join(moves) if moves else ""))
        self.send("go movetime %d" % ms)
        lines = self.wait("bestmove")
        return lines, lines[-1].split()[1]

    def close(self):
        try:
            self.send("quit")
            self.proc.wait(timeout=5)
        except (OSError, subprocess.TimeoutExpired):
            self.proc.kill()


def games_of(pgn_text):
    """Each game's moves as (board before the move, move) from the start position."""
    for block in re.split(r"\n\n(?=\[)", pgn_text):
        body = "\n".join(line for line in block.splitlines() if not line.startswith("["))
        body = re.sub(r"\{[^}]*\}", " ", body)
        board, played = Board(), []
        for token in body.split():
            if re.fullmatch(r"\d+\.+|1-0|0-1|1/2-1/2|\*", token):
                continue
            legal = board.legal_moves()
            move = next((m for m in legal if board.san(m, legal) == token), None)
            if move is None:
                break
            played.append((board, move))
            board = board.play(move)
        yield played


def parse_score(words):
    i = words.index("score")
    kind, n = words[i + 1], int(words[i + 2])
    if kind == "mate":
        return MATE - n if n > 0 else -MATE - n
    return n


def two_lines(lines):
    """(best score, its move, second score) at the deepest depth with both lines."""
    seen = {}
    for line in lines:
        words = line.split()
        if not line.startswith("info") or "multipv" not in words or "pv" not in words:
            continue
        if "upperbound" in words or "lowerbound" in words:
            continue
        depth = int(words[words.index("depth") + 1])
        k = int(words[words.index("multipv") + 1])
        seen[(depth, k)] = (parse_score(words), words[words.index("pv") + 1])
    depths = [d for (d, k) in seen if k == 1 and (d, 2) in seen]
    if not depths:
        return None
    d = max(depths)
    return seen[(d, 1)][0], seen[(d, 1)][1], seen[(d, 2)][0]


def judge_batch(args, batch):
    engine = Uci(args.judge, [("MultiPV", 2), ("Threads", 1)])
    kept = []
    try:
        for moves, last_to in batch:
            lines, _ = engine.search(moves, args.judge_ms)
            result = two_lines(lines)
            if not result:
                continue
            best, key, second = result
            decided = second > args.decided or best < -args.decided
            recapture = key[2:4] == last_to
            if best - second < args.margin or decided or recapture:
                continue
            # Too easy when the judge finds it at a small depth already.
            if args.easy_depth > 0:
                engine.send("position startpos" + (" moves " + " ".join(moves) if moves else ""))
                engine.send("go depth %d" % args.easy_depth)
                if engine.wait("bestmove")[-1].split()[1] == key:
                    continue
            kept.append((moves, key, best - second))
    finally:
        engine.close()
    return kept


def make(args):
    positions = []
    for path in args.pgn:
        with open(path) as f:
            for played in games_of(f.read()):
                moves = [uci_text(m) for _, m in played]
                for ply in range(args.from_ply, len(played)):
                    board = played[ply][0]
                    if len(board.legal_moves()) < 2:
                        continue
                    positions.append((moves[:ply], moves[ply - 1][2:4]))
    random.Random(args.seed).shuffle(positions)
    candidates = positions[args.skip:args.skip + args.candidates]
    batches = [candidates[i::args.jobs] for i in range(args.jobs)]
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        kept = [k for part in pool.map(lambda b: judge_batch(args, b), batches) for k in part]
    with open(args.out, "w") as f:
        for moves, key, margin in kept:
            f.write("%s ; %s ; %d\n" % (" ".join(moves), key, margin))
    print("%d positions from %d candidates (%d in the games)" %
          (len(kept), len(candidates), len(positions)))


def run_batch(args, entrants, batch):
    engines = [Uci(command, options) for _, command, options in entrants]
    solved = [0] * len(entrants)
    try:
        for moves, key in batch:
            for i, engine in enumerate(engines):
                _, move = engine.search(moves, args.ms)
                solved[i] += move == key
                if args.show and move != key:
                    print("%s: %s instead of %s after %s" % (entrants[i][0], move, key,
                                                             " ".join(moves)), flush=True)
    finally:
        for engine in engines:
            engine.close()
    return solved


def run(args):
    entrants = []
    for text in args.engine:
        name, command, options = text.split("|")
        pairs = [tuple(o.split("=", 1)) for o in options.split(",") if o]
        entrants.append((name, command, pairs))
    suite = []
    with open(args.suite) as f:
        for line in f:
            moves, key, _ = line.rstrip("\n").split(" ; ")
            suite.append((moves.split(), key))
    batches = [suite[i::args.jobs] for i in range(args.jobs)]
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        parts = list(pool.map(lambda b: run_batch(args, entrants, b), batches))
    for i, (name, _, _) in enumerate(entrants):
        print("%-12s %d of %d at %d ms" % (name, sum(p[i] for p in parts), len(suite), args.ms))


def main():
    ap = argparse.ArgumentParser(description="tactical suites from games")
    sub = ap.add_subparsers(dest="command", required=True)
    mk = sub.add_parser("make")
    mk.add_argument("--pgn", action="append", required=True)
    mk.add_argument("--judge", default="/usr/games/stockfish")
    mk.add_argument("--judge-ms", type=int, default=2000)
    mk.add_argument("--candidates", type=int, default=900)
    mk.add_argument("--margin", type=int, default=150)
    mk.add_argument("--decided", type=int, default=500)
    mk.add_argument("--from-ply", type=int, default=12)
    mk.add_argument("--easy-depth", type=int, default=0,
                    help="drop positions whose key move the judge finds at this depth")
    mk.add_argument("--seed", type=int, default=1)
    mk.add_argument("--skip", type=int, default=0, help="candidates judged before")
    mk.add_argument("--jobs", type=int, default=2)
    mk.add_argument("--out", required=True)
    rn = sub.add_parser("run")
    rn.add_argument("--suite", required=True)
    rn.add_argument("--engine", action="append", required=True, metavar="NAME|COMMAND|OPTIONS")
    rn.add_argument("--ms", type=int, default=1000)
    rn.add_argument("--jobs", type=int, default=2)
    rn.add_argument("--show", action="store_true", help="print the positions missed")
    args = ap.parse_args()
    make(args) if args.command == "make" else run(args)


if __name__ == "__main__":
    main()
