#!/usr/bin/env python3
"""Builds tests/data/chess960.epd: perft counts from Stockfish (UCI_Chess960, "go perft N").

All 960 start positions with their counts to depth 4, then positions reached from random
start positions by random legal moves, chosen so that castling stays in play: castling
legal, castling refused through or next to attacked squares, king or rook already on its
target, two rooks on one side of the king. Start positions alternate between Shredder-FEN
and X-FEN; the reached ones are Stockfish's Shredder-FEN, every third written in X-FEN.

    chess960_suite.py [--stockfish /usr/games/stockfish] [--walks 300] [--seed 960] OUT
"""

import argparse
import random
import subprocess

from match import chess960_start


def start_row(n):
    """The back rank of Chess960 start position n (Scharnagl's numbering; 518 is standard)."""
    return chess960_start(n).split()[0].split("/")[-1]


def start_fen(n, xfen):
    row = start_row(n)
    if xfen:
        rights = "KQkq"
    else:
        files = [i for i, c in enumerate(row) if c == "R"]
        rights = "".join("abcdefgh"[f] for f in reversed(files))
        rights = rights.upper() + rights
    return f"{row.lower()}/pppppppp/8/8/8/8/PPPPPPPP/{row} w {rights} - 0 1"


class Stockfish:
    def __init__(self, path):
        self.p = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  text=True, bufsize=1)
        self.send("uci")
        self.until("uciok")
        self.send("setoption name UCI_Chess960 value true")
        self.send("isready")
        self.until("readyok")

    def send(self, line):
        self.p.stdin.write(line + "\n")

    def until(self, word):
        lines = []
        while True:
            line = self.p.stdout.readline().strip()
            lines.append(line)
            if line.startswith(word):
                return lines

    def perft(self, fen, moves, depth):
        """Divide lines and total."""
        self.send(f"position fen {fen}" + (" moves " + " ".join(moves) if moves else ""))
        self.send(f"go perft {depth}")
        lines = self.until("Nodes searched")
        divide = {}
        for line in lines:
            if ": " in line and not line.startswith("Nodes"):
                m, n = line.split(": ")
                divide[m] = int(n)
        return divide, int(lines[-1].split()[-1])

    def fen(self, fen, moves):
        self.send(f"position fen {fen}" + (" moves " + " ".join(moves) if moves else ""))
        self.send("d")
        for line in self.until("Checkers"):
            if line.startswith("Fen: "):
                return line[5:]
        raise RuntimeError("no FEN")


def to_xfen(fen):
    """Shredder-FEN castling letters as X-FEN: K/Q for the outermost rook on that side."""
    fields = fen.split()
    rows = fields[0].split("/")

    def expand(row):
        out = ""
        for c in row:
            out += "." * int(c) if c.isdigit() else c
        return out

    ranks = {"w": expand(rows[7]), "b": expand(rows[0])}
    out = ""
    for c in fields[2]:
        if c == "-":
            out = "-"
            break
        white = c.isupper()
        rank = ranks["w" if white else "b"]
        king = rank.index("K" if white else "k")
        f = ord(c.lower()) - ord("a")
        rook = "R" if white else "r"
        side = range(f + 1, 8) if f > king else range(0, f)
        outer = all(rank[i] != rook for i in side)
        letter = ("K" if f > king else "Q") if outer else c.upper()
        out += letter if white else letter.lower()
    fields[2] = out
    return " ".join(fields)


def castling_class(fen):
    """A word for what this position tests about castling, or '' for nothing special."""
    fields = fen.split()
    if fields[2] == "-":
        return ""
    rows = fields[0].split("/")
    words = []
    for white, row in ((True, rows[7]), (False, rows[0])):
        rank = ""
        for c in row:
            rank += "." * int(c) if c.isdigit() else c
        k, r = ("K", "R") if white else ("k", "r")
        letters = [c for c in fields[2] if c.isupper() == white]
        if k not in rank or not letters:
            continue
        king = rank.index(k)
        for c in letters:
            f = ord(c.lower()) - ord("a")
            small = f > king
            if king == (6 if small else 2):
                words.append("king-on-target")
            if f == (5 if small else 3):
                words.append("rook-on-target")
        rooks = [i for i, c in enumerate(rank) if c == r]
        if len([i for i in rooks if i > king]) > 1 or len([i for i in rooks if i < king]) > 1:
            words.append("two-rooks-one-side")
    return " ".join(sorted(set(words)))


def walk(sf, rng, start):
    """Random legal moves from a start FEN; developing moves preferred so rights stay."""
    moves = []
    plies = rng.randint(4, 24)
    for _ in range(plies):
        divide, _ = sf.perft(start, moves, 1)
        if not divide:
            break
        fen = sf.fen(start, moves)
        rank = fen.split()[0].split("/")[7 if fen.split()[1] == "w" else 0]
        weights = []
        for m in divide:
            w = 4.0
            if m[1] in "18" and m[3] == m[1]:
                w = 1.0  # king or rook along the home rank: castling comes and goes
            weights.append(w)
        moves.append(rng.choices(list(divide), weights)[0])
        del rank
    return moves


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--stockfish", default="/usr/games/stockfish")
    ap.add_argument("--walks", type=int, default=300)
    ap.add_argument("--seed", type=int, default=960)
    ap.add_argument("out")
    args = ap.parse_args()
    rng = random.Random(args.seed)
    sf = Stockfish(args.stockfish)
    lines = ["# Chess960 perft counts by Stockfish 15.1 (UCI_Chess960, go perft), built by",
             "# tools/chess960_suite.py. First the 960 start positions by number (Shredder-FEN",
             "# and X-FEN alternating), then positions reached by random legal moves.",
             "# One position per line:  <FEN> ;D1 <n> ... ;D4 <n>   (# comments: what it tests)"]
    for n in range(960):
        fen = start_fen(n, xfen=n % 2 == 1)
        counts = [sf.perft(fen, [], d)[1] for d in range(1, 5)]
        lines.append(fen + "".join(f" ;D{d} {c}" for d, c in enumerate(counts, 1)) + f" # start {n}")
    seen = set()
    walks = 0
    while walks < args.walks:
        start = start_fen(rng.randrange(960), xfen=False)
        moves = walk(sf, rng, start)
        fen = sf.fen(start, moves)
        key = " ".join(fen.split()[:4])
        if key in seen:
            continue
        cls = castling_class(fen)
        divide, _ = sf.perft(fen, [], 1)
        castles = [m for m in divide if fen.split()[0].split("/")[7 if fen.split()[1] == "w" else 0]
                   and m[1] == m[3] and m[1] in "18" and _own_rook(fen, m[2:4])]
        if castles:
            cls = (cls + " castling-legal").strip()
        elif fen.split()[2] != "-":
            cls = (cls + " rights").strip()
        if not cls and rng.random() < 0.7:
            continue  # positions without castling in play are kept only sometimes
        seen.add(key)
        if walks % 3 == 2:
            fen = to_xfen(fen)
        counts = [sf.perft(fen, [], d)[1] for d in range(1, 5)]
        lines.append(fen + "".join(f" ;D{d} {c}" for d, c in enumerate(counts, 1)) +
                     (f" # {cls}" if cls else ""))
        walks += 1
    for fen in HAND_MADE:
        counts = [sf.perft(fen, [], d)[1] for d in range(1, 5)]
        lines.append(fen + "".join(f" ;D{d} {c}" for d, c in enumerate(counts, 1)) + " # hand-made")
    sf.send("quit")
    with open(args.out, "w") as f:
        f.write("\n".join(lines) + "\n")


def _own_rook(fen, square):
    fields = fen.split()
    row = fields[0].split("/")[8 - int(square[1])]
    rank = ""
    for c in row:
        rank += "." * int(c) if c.isdigit() else c
    piece = rank[ord(square[0]) - ord("a")]
    return piece == ("R" if fields[1] == "w" else "r")


# Cases random play seldom reaches: a rook shielding the king's target from a rook beyond
# it, two rooks on one side of the king (inner and outer right), a king that castles
# without moving, king and rook that swap squares, castling next to attacked squares.
HAND_MADE = [
    "1r1k4/8/8/8/8/8/8/qRK5 w B - 0 1",
    "1r1k4/8/8/8/8/8/8/rRK4R w BH - 0 1",
    "r3k2r/8/8/8/8/8/8/R3KR1R w FAha - 0 1",
    "r3k2r/8/8/8/8/8/8/RR2K2R w HBha - 0 1",
    "r3k2r/8/8/8/8/8/8/RR2K2R w HAha - 0 1",
    "4k3/8/8/8/8/8/8/5RKR w H - 0 1",
    "4k3/8/8/8/8/8/8/R1K3R1 w GA - 0 1",
    "k7/8/8/8/8/8/8/4RK1R w HE - 0 1",
    "4k3/8/8/8/8/8/8/5KR1 w G - 0 1",
    "4k3/8/8/8/8/8/8/1RK5 w B - 0 1",
    "2r1k3/8/8/8/8/8/8/RK5R w HA - 0 1",
    "5rk1/8/8/8/8/8/8/RK5R w HA - 0 1",
    "6r1/4k3/8/8/8/8/8/1R2K1R1 w GB - 0 1",
    "1rk2r2/8/8/8/8/8/8/1RK2R2 b FBfb - 0 1",
    "rk5r/8/8/8/8/8/5n2/RK5R w HAha - 0 1",
    "rk5r/8/8/8/8/8/3b4/RK5R w HAha - 0 1",
    "r5kr/8/8/8/8/8/8/R5KR w HAha - 0 1",
    "nrkbbrqn/pppppppp/8/8/8/8/PPPPPPPP/NRKBBRQN w FBfb - 0 1",
]


if __name__ == "__main__":
    main()
