#!/usr/bin/env python3
"""Fits the win/draw/loss model of UCI_ShowWDL on Vossik's own games.

Reads the games.pgn of match.py (each engine move carries "{score/depth time}" from the
mover's side), replays them to know the material on the board, and fits

    W = 1 / (1 + exp(-(s - a) / b)),  L = 1 / (1 + exp(-(-s - a) / b)),  D = 1 - W - L
    a = exp(a0 + a1 * m),  b = exp(b0 + b1 * m)

by maximum likelihood, s the score in centipawns from the mover's side and m the phase:
the non-pawn material of both sides in pawns (knight and bishop 3, rook 5, queen 9),
capped at 62, divided by 62 (1 at the start, 0 with kings and pawns only).

The games of the fit in src/eval/wdl.cpp (400, tools/wdl/summary.txt):

    match.py --engine1 build/vossik --engine2 build/vossik --name1 Vossik-A --name2 Vossik-B \
        --option1 Selective=true --option2 Selective=true --tc 2+0.02 --games 400 \
        --concurrency 4 --random-plies 4 --max-plies 400 --out selfplay

Usage: fit.py GAMES.PGN [...]   prints the parameters and writes the data summary
(summary.txt beside this script) with the counts and the model against the games.
"""
import math
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from match import Board  # noqa: E402

VALUES = {"N": 3, "B": 3, "R": 5, "Q": 9}
TOKEN = re.compile(r"\{([^}]*)\}|(\S+)")
SQUARE = re.compile(r"([a-h])([1-8])")


def phase(board):
    m = sum(VALUES.get(p.upper(), 0) for i, p in enumerate(board.sq) if not i & 0x88)
    return min(m, 62) / 62


def resolve(board, san):
    """The legal move written as san on board."""
    text = san.rstrip("+#")
    legal = board.legal_moves()
    if text.startswith("O-O"):
        long_ = text == "O-O-O"
        for m in legal:
            if board.sq[m[0]] in "Kk" and abs(m[1] - m[0]) == 2 and (m[1] < m[0]) == long_:
                return m
        raise ValueError(san)
    promo = ""
    if "=" in text:
        text, promo = text.split("=")
        promo = promo.lower()
    piece = text[0] if text[0] in "NBRQK" else "P"
    squares = SQUARE.findall(text)
    to = (int(squares[-1][1]) - 1) * 16 + ord(squares[-1][0]) - 97
    hint = text[1 if piece != "P" else 0:].replace("x", "")[:-2]
    for m in legal:
        if m[1] != to or board.sq[m[0]].upper() != piece or m[2] != promo:
            continue
        name = "abcdefgh"[m[0] & 7] + "12345678"[m[0] >> 4]
        if all(c in name for c in hint):
            return m
    raise ValueError(san)


def samples(path):
    """(score, phase, result) per scored engine move; result 1, 0.5 or 0 for the mover."""
    with open(path) as f:
        text = f.read()
    for game in re.split(r"\n(?=\[Event )", text):
        result = re.search(r'\[Result "([^"]+)"\]', game)
        if not result or result.group(1) not in ("1-0", "0-1", "1/2-1/2"):
            continue
        white_score = {"1-0": 1.0, "0-1": 0.0}.get(result.group(1), 0.5)
        body = game.split("\n\n", 1)[1] if "\n\n" in game else ""
        board, pending = Board(), None
        for comment, word in TOKEN.findall(body):
            if word:
                if re.match(r"^\d+\.$", word) or word in ("1-0", "0-1", "1/2-1/2", "*"):
                    continue
                pending = (board.white, phase(board))
                board = board.play(resolve(board, word))
                continue
            m = re.match(r"([+-]?)(M?)(\d+(?:\.\d+)?)/", comment)
            if not m or pending is None or m.group(2):
                continue  # the book, or a mate score
            score = float(m.group(3)) * 100 * (-1 if m.group(1) == "-" else 1)
            white, ph = pending
            yield round(score), ph, white_score if white else 1 - white_score


def model(p, s, m):
    a = math.exp(p[0] + p[1] * m)
    b = math.exp(p[2] + p[3] * m)

    def sig(x):
        return 1 / (1 + math.exp(-max(-60.0, min(60.0, x))))
    w, l = sig((s - a) / b), sig((-s - a) / b)
    return w, max(1e-9, 1 - w - l), l


def loss(p, data):
    total = 0.0
    for s, m, r in data:
        w, d, l = model(p, s, m)
        total -= math.log(max(1e-12, w if r == 1 else l if r == 0 else d))
    return total / len(data)


def fit(data):
    """Coordinate search with shrinking steps: four parameters need nothing more."""
    p = [math.log(150.0), 0.0, math.log(80.0), 0.0]
    best, step = loss(p, data), 0.5
    while step > 1e-4:
        improved = False
        for i in range(4):
            for sign in (1, -1):
                q = list(p)
                q[i] += sign * step
                value = loss(q, data)
                if value < best:
                    p, best, improved = q, value, True
        if not improved:
            step /= 2
    return p, best


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    data = [x for path in sys.argv[1:] for x in samples(path)]
    p, best = fit(data)
    lines = [f"games: {' '.join(os.path.basename(os.path.dirname(x)) or x for x in sys.argv[1:])}",
             f"samples: {len(data)} scored engine moves (book moves and mate scores left out)",
             f"parameters: a0 {p[0]:.4f} a1 {p[1]:.4f} b0 {p[2]:.4f} b1 {p[3]:.4f}",
             f"a(m) = exp(a0 + a1 m): {math.exp(p[0]):.1f} cp with kings and pawns, "
             f"{math.exp(p[0] + p[1]):.1f} cp at full material",
             f"b(m) = exp(b0 + b1 m): {math.exp(p[2]):.1f} cp and {math.exp(p[2] + p[3]):.1f} cp",
             f"mean log loss: {best:.4f}", "",
             "score bucket (cp)  phase      n     W%   D%   L% | model W% D% L%"]
    for lo, hi in ((-10000, -300), (-300, -150), (-150, -75), (-75, -25), (-25, 25), (25, 75),
                   (75, 150), (150, 300), (300, 10000)):
        for plo, phi, name in ((0, 0.35, "end"), (0.35, 0.7, "middle"), (0.7, 1.01, "open")):
            cell = [(s, m, r) for s, m, r in data if lo <= s < hi and plo <= m < phi]
            if not cell:
                continue
            n = len(cell)
            w = 100 * sum(r == 1 for *_, r in cell) / n
            d = 100 * sum(r == 0.5 for *_, r in cell) / n
            mw = md = ml = 0.0
            for s, m, _ in cell:
                a, b, c = model(p, s, m)
                mw, md, ml = mw + a, md + b, ml + c
            lines.append(f"[{lo:6d},{hi:6d})  {name:6s} {n:6d}  {w:5.1f} {d:4.1f} {100 - w - d:4.1f} |"
                         f" {100 * mw / n:5.1f} {100 * md / n:4.1f} {100 * ml / n:4.1f}")
    text = "\n".join(lines) + "\n"
    with open(os.path.join(HERE, "summary.txt"), "w") as f:
        f.write(text)
    print(text, end="")
    return 0


if __name__ == "__main__":
    sys.exit(main())
