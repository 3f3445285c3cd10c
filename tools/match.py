#!/usr/bin/env python3
"""A small UCI match manager: two engines, a clock per side, games in parallel.

The manager keeps its own board and legal-move list, so an engine's move is accepted only
when it is legal in the manager's eyes. A game ends by mate, stalemate, threefold
repetition, the fifty-move rule, insufficient material, adjudication (both engines see
one side ahead by more than the win margin for several moves; or the ply cap, a draw),
or by a fault: a time forfeit, an illegal move, a stall (no bestmove within the clock plus
one second) or a crash.

Usage (engine 1 is the engine under test; the summary is from its point of view):

    match.py --engine1 ./vossik --engine2 /usr/games/stockfish \
        --option2 UCI_LimitStrength=true --option2 UCI_Elo=1500 \
        --tc 10+0.1 --games 60 --concurrency 6 --out results/10s

Time controls: "B+I" (base and increment in seconds) or "N/T" (N moves in T seconds,
repeating). Every game gets its own working directory, so engines that write files there
do not disturb each other. A game with a fault keeps its full I/O log and that directory.

`match.py --selftest` checks the move generator against known perft counts.

Chess960: `--chess960` sends UCI_Chess960 to both engines and starts each pair of games
(colours reversed) from one start position, drawn by number from a seeded list or read
from `--starts FILE` (one FEN a line). Castling is then the king taking its own rook.
"""

import argparse
import concurrent.futures
import datetime
import json
import os
import queue
import random
import shutil
import subprocess
import sys
import threading
import time

# ---------------------------------------------------------------------------------------
# Board: 0x88 layout, pieces as FEN letters, '.' for an empty square.

KNIGHT_STEPS = (33, 31, 18, 14, -33, -31, -18, -14)
KING_STEPS = (1, -1, 16, -16, 17, 15, -17, -15)
ROOK_STEPS = (1, -1, 16, -16)
BISHOP_STEPS = (17, 15, -17, -15)
START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"


def square_name(sq):
    return "abcdefgh"[sq & 7] + "12345678"[sq >> 4]


def parse_square(text):
    return (ord(text[1]) - ord("1")) * 16 + (ord(text[0]) - ord("a"))


# Moving from or to one of these squares takes away the castling rights listed.
CASTLE_LOSS = {
    parse_square("a1"): "Q",
    parse_square("h1"): "K",
    parse_square("e1"): "KQ",
    parse_square("a8"): "q",
    parse_square("h8"): "k",
    parse_square("e8"): "kq",
}


def is_white(piece):
    return piece.isupper()


class Board:
    __slots__ = ("sq", "white", "castle", "ep", "halfmove", "fullmove", "chess960")

    def __init__(self, fen=START_FEN, chess960=False):
        fields = fen.split()
        self.sq = ["."] * 128
        for r, row in enumerate(fields[0].split("/")):
            f = 0
            for c in row:
                if c.isdigit():
                    f += int(c)
                else:
                    self.sq[(7 - r) * 16 + f] = c
                    f += 1
        self.white = fields[1] == "w"
        self.castle = "" if fields[2] == "-" else fields[2]
        self.ep = None if fields[3] == "-" else parse_square(fields[3])
        self.halfmove = int(fields[4]) if len(fields) > 4 else 0
        self.fullmove = int(fields[5]) if len(fields) > 5 else 1
        self.chess960 = chess960
        if chess960:
            self.castle = "".join(self._rook_letter(c) for c in self.castle)

    def _rook_letter(self, c):
        """A Chess960 right as its rook's file letter (Shredder-FEN); X-FEN K/Q resolved."""
        if c.lower() not in "kq":
            return c
        white = c.isupper()
        base = 0 if white else 0x70
        king = self.sq.index("K" if white else "k", base, base + 8) - base
        files = range(7, king, -1) if c.lower() == "k" else range(0, king)
        rook = "R" if white else "r"
        f = next(f for f in files if self.sq[base + f] == rook)
        letter = "abcdefgh"[f]
        return letter.upper() if white else letter

    def copy(self):
        b = Board.__new__(Board)
        b.chess960 = self.chess960
        b.sq = self.sq[:]
        b.white, b.castle, b.ep = self.white, self.castle, self.ep
        b.halfmove, b.fullmove = self.halfmove, self.fullmove
        return b

    def king(self, white):
        return self.sq.index("K" if white else "k")

    def attacked(self, target, by_white):
        """Is square `target` attacked by the side `by_white`?"""
        s = self.sq
        pawn, knight, king = ("P", "N", "K") if by_white else ("p", "n", "k")
        bishop, rook, queen = ("B", "R", "Q") if by_white else ("b", "r", "q")
        # A white pawn attacks upwards, so it stands below the target.
        for d in (-15, -17) if by_white else (15, 17):
            t = target + d
            if not t & 0x88 and s[t] == pawn:
                return True
        for d in KNIGHT_STEPS:
            t = target + d
            if not t & 0x88 and s[t] == knight:
                return True
        for d in KING_STEPS:
            t = target + d
            if not t & 0x88 and s[t] == king:
                return True
        for steps, a, b in ((ROOK_STEPS, rook, queen), (BISHOP_STEPS, bishop, queen)):
            for d in steps:
                t = target + d
                while not t & 0x88:
                    p = s[t]
                    if p != ".":
                        if p == a or p == b:
                            return True
                        break
                    t += d
        return False

    def in_check(self):
        return self.attacked(self.king(self.white), not self.white)

    def pseudo_moves(self):
        """Moves as (from, to, promotion letter or '') ignoring checks, except castling."""
        s, white, out = self.sq, self.white, []
        own = str.isupper if white else str.islower
        for fr in range(128):
            if fr & 0x88:
                continue
            p = s[fr]
            if p == "." or not own(p):
                continue
            kind = p.upper()
            if kind == "P":
                up = 16 if white else -16
                last = 7 if white else 0
                home = 1 if white else 6
                targets = []
                t = fr + up
                if not t & 0x88 and s[t] == ".":
                    targets.append(t)
                    if fr >> 4 == home and s[t + up] == ".":
                        targets.append(t + up)
                for d in (up + 1, up - 1):
                    t = fr + d
                    if t & 0x88:
                        continue
                    if (s[t] != "." and not own(s[t])) or t == self.ep:
                        targets.append(t)
                for t in targets:
                    if t >> 4 == last:
                        out.extend((fr, t, q) for q in "qrbn")
                    else:
                        out.append((fr, t, ""))
                continue
            if kind in "NK":
                for d in KNIGHT_STEPS if kind == "N" else KING_STEPS:
                    t = fr + d
                    if not t & 0x88 and (s[t] == "." or not own(s[t])):
                        out.append((fr, t, ""))
                if kind == "K":
                    out.extend(self._castles(fr))
                continue
            steps = {"B": BISHOP_STEPS, "R": ROOK_STEPS}.get(kind, KING_STEPS)
            for d in steps:
                t = fr + d
                while not t & 0x88:
                    if s[t] == ".":
                        out.append((fr, t, ""))
                    else:
                        if not own(s[t]):
                            out.append((fr, t, ""))
                        break
                    t += d
        return out

    def _castles960(self, fr):
        """King takes own rook: (king square, rook square, ''). The king's squares from its
        start to its target must not be attacked; whether the castled king stands in check
        (a rook that shielded it has left) is left to the legality test after the move."""
        white, s = self.white, self.sq
        base = 0 if white else 0x70
        if fr >> 4 != base >> 4 or self.attacked(fr, not white):
            return []
        out = []
        for c in self.castle:
            if c.isupper() != white:
                continue
            rook = base + ord(c.lower()) - ord("a")
            small = rook > fr
            king_to, rook_to = (base + 6, base + 5) if small else (base + 2, base + 3)
            span = set(range(min(fr, king_to), max(fr, king_to) + 1))
            span |= set(range(min(rook, rook_to), max(rook, rook_to) + 1))
            if any(s[t] != "." for t in span - {fr, rook}):
                continue
            path = range(min(fr, king_to), max(fr, king_to) + 1)
            if any(self.attacked(t, not white) for t in path):
                continue
            out.append((fr, rook, ""))
        return out

    def _castles(self, fr):
        if self.chess960:
            return self._castles960(fr)
        white, s = self.white, self.sq
        base = 0 if white else 0x70
        if fr != base + 4 or self.attacked(fr, not white):
            return []
        out = []
        short, long_ = ("K", "Q") if white else ("k", "q")
        rook = "R" if white else "r"
        if short in self.castle and s[base + 7] == rook and s[base + 5] == s[base + 6] == ".":
            if not self.attacked(base + 5, not white) and not self.attacked(base + 6, not white):
                out.append((fr, base + 6, ""))
        if long_ in self.castle and s[base] == rook and s[base + 1] == s[base + 2] == ".":
            if s[base + 3] == "." and not self.attacked(base + 3, not white):
                if not self.attacked(base + 2, not white):
                    out.append((fr, base + 2, ""))
        return out

    def is_castling(self, move):
        fr, to, _ = move
        p = self.sq[fr]
        if self.chess960:
            return p in "Kk" and self.sq[to] == ("R" if p == "K" else "r")
        return p in "Kk" and abs(to - fr) == 2

    def _play960(self, move):
        fr, to, promo = move
        b = self.copy()
        s = b.sq
        p = s[fr]
        white = self.white
        base = 0 if white else 0x70
        capture = s[to] != "." and not self.is_castling(move)
        if self.is_castling(move):
            small = to > fr
            king_to, rook_to = (base + 6, base + 5) if small else (base + 2, base + 3)
            rook = s[to]
            s[fr], s[to] = ".", "."
            s[king_to], s[rook_to] = p, rook
        else:
            if p in "Pp" and to == self.ep:
                s[to + (-16 if white else 16)] = "."
                capture = True
            s[to], s[fr] = p, "."
            if promo:
                s[to] = promo.upper() if white else promo
        b.ep = (fr + to) // 2 if p in "Pp" and abs(to - fr) == 32 else None
        lost = set()
        if p in "Kk":
            lost |= {c for c in b.castle if c.isupper() == white}
        for sq in (fr, to):
            if sq >> 4 in (0, 7):
                letter = "abcdefgh"[sq & 7]
                lost.add(letter.upper() if sq >> 4 == 0 else letter)
        b.castle = "".join(c for c in b.castle if c not in lost)
        b.halfmove = 0 if capture or p in "Pp" else self.halfmove + 1
        if not white:
            b.fullmove += 1
        b.white = not white
        return b

    def play(self, move):
        """The board after `move` (not tested for legality)."""
        if self.chess960:
            return self._play960(move)
        fr, to, promo = move
        b = self.copy()
        s = b.sq
        p = s[fr]
        capture = s[to] != "."
        if p in "Pp" and to == self.ep:
            s[to + (-16 if self.white else 16)] = "."
            capture = True
        if p in "Kk" and abs(to - fr) == 2:
            rook_from, rook_to = (fr + 3, fr + 1) if to > fr else (fr - 4, fr - 1)
            s[rook_to], s[rook_from] = s[rook_from], "."
        s[to], s[fr] = p, "."
        if promo:
            s[to] = promo.upper() if self.white else promo
        b.ep = (fr + to) // 2 if p in "Pp" and abs(to - fr) == 32 else None
        lost = CASTLE_LOSS.get(fr, "") + CASTLE_LOSS.get(to, "")
        if lost:
            b.castle = "".join(c for c in b.castle if c not in lost)
        b.halfmove = 0 if capture or p in "Pp" else self.halfmove + 1
        if not self.white:
            b.fullmove += 1
        b.white = not self.white
        return b

    def legal_moves(self):
        out = []
        for m in self.pseudo_moves():
            after = self.play(m)
            if not after.attacked(after.king(self.white), after.white):
                out.append(m)
        return out

    def key(self, legal):
        """Identity for repetition: placement, side, rights, and a capturable e.p. square."""
        ep = self.ep if any(m[1] == self.ep and self.sq[m[0]] in "Pp" for m in legal) else None
        return (tuple(self.sq), self.white, self.castle, ep)

    def insufficient(self):
        minors = []
        for sq in range(128):
            p = self.sq[sq]
            if sq & 0x88 or p in ".Kk":
                continue
            if p in "PpRrQq":
                return False
            minors.append((p.upper(), ((sq >> 4) + (sq & 7)) & 1))
        if len(minors) <= 1:
            return True
        # Bishops only, all on squares of one colour.
        return all(k == "B" for k, _ in minors) and len({c for _, c in minors}) == 1

    def san(self, move, legal):
        fr, to, promo = move
        p = self.sq[fr].upper()
        if self.is_castling(move):
            text = "O-O" if to > fr else "O-O-O"
        else:
            capture = self.sq[to] != "." or (p == "P" and to == self.ep)
            text = "" if p == "P" else p
            if p == "P":
                if capture:
                    text = square_name(fr)[0]
            else:
                rivals = [m[0] for m in legal if m[1] == to and m[0] != fr
                          and self.sq[m[0]].upper() == p]
                if rivals:
                    if all((r & 7) != (fr & 7) for r in rivals):
                        text += square_name(fr)[0]
                    elif all((r >> 4) != (fr >> 4) for r in rivals):
                        text += square_name(fr)[1]
                    else:
                        text += square_name(fr)
            text += ("x" if capture else "") + square_name(to)
            if promo:
                text += "=" + promo.upper()
        after = self.play(move)
        if after.in_check():
            text += "#" if not after.legal_moves() else "+"
        return text


KNIGHT_PAIRS = ("NN...", "N.N..", "N..N.", "N...N", ".NN..", ".N.N.", ".N..N", "..NN.",
                "..N.N", "...NN")


def chess960_start(n):
    """Start position n of Chess960 (Scharnagl's numbering; 518 is the standard one)."""
    row = [None] * 8
    n, b = divmod(n, 4)
    row[2 * b + 1] = "B"
    n, b = divmod(n, 4)
    row[2 * b] = "B"
    n, q = divmod(n, 6)
    row[[i for i in range(8) if row[i] is None][q]] = "Q"
    for i, c in zip([i for i in range(8) if row[i] is None], KNIGHT_PAIRS[n]):
        if c == "N":
            row[i] = "N"
    for i, c in zip([i for i in range(8) if row[i] is None], "RKR"):
        row[i] = c
    row = "".join(row)
    return f"{row.lower()}/pppppppp/8/8/8/8/PPPPPPPP/{row} w KQkq - 0 1"


def uci_text(move):
    return square_name(move[0]) + square_name(move[1]) + move[2]


def perft(board, depth):
    if depth == 0:
        return 1
    moves = board.legal_moves()
    if depth == 1:
        return len(moves)
    return sum(perft(board.play(m), depth - 1) for m in moves)


def selftest():
    cases = [
        (START_FEN, 3, 8902),
        ("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 2, 2039),
        ("8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 4, 43238),
        ("r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 3, 9467),
        ("rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 3, 62379),
        ("r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 2, 2079),
        ("8/8/8/8/k2Pp2Q/8/8/3K4 b - d3 0 1", 1, 6),  # e.p. capture that would expose the king
    ]
    # Chess960 (counts by Stockfish): castling as the king taking its rook, a king that
    # does not move, king and rook swapping squares, a rook shielding the king's target.
    cases960 = [
        ("bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w GEge - 0 1", 3, 8912),
        ("1r1k4/8/8/8/8/8/8/qRK5 w B - 0 1", 3, 1229),
        ("4k3/8/8/8/8/8/8/5KR1 w G - 0 1", 3, 1033),
        ("r3k2r/8/8/8/8/8/8/RR2K2R w HBha - 0 1", 2, 699),
        ("2r1k3/8/8/8/8/8/8/RK5R w HA - 0 1", 3, 6017),
    ]
    ok = True
    for fen, depth, want in cases960:
        got = perft(Board(fen, chess960=True), depth)
        print(f"perft {depth} {got:>7} {'ok' if got == want else 'WRONG, want %d' % want}  {fen}")
        ok &= got == want
    if chess960_start(518) != START_FEN:
        print("chess960_start(518) WRONG")
        ok = False
    for fen, depth, want in cases:
        got = perft(Board(fen), depth)
        print(f"perft {depth} {got:>7} {'ok' if got == want else 'WRONG, want %d' % want}  {fen}")
        ok &= got == want
    b = Board("7k/8/6K1/8/8/8/8/1R6 w - - 0 1")
    checks = [(b.san((parse_square("b1"), parse_square("b8"), ""), b.legal_moves()), "Rb8#"),
              (Board("8/8/8/8/8/8/8/K1k2bb1 w - - 0 1").insufficient(), False),
              (Board("8/8/8/8/8/8/8/K1k1b1b1 w - - 0 1").insufficient(), True),
              (Board("8/8/8/8/8/8/8/K1k3N1 w - - 0 1").insufficient(), True)]
    for got, want in checks:
        print(f"check {got!r:>7} {'ok' if got == want else 'WRONG, want %r' % (want,)}")
        ok &= got == want
    return 0 if ok else 1


# ---------------------------------------------------------------------------------------
# Engines

class Engine:
    """One UCI engine process; a reader thread stamps each line as it arrives."""

    def __init__(self, name, command, cwd, log):
        self.name, self.log = name, log
        self.lines = queue.Queue()
        self.stderr_lines = []
        self.proc = subprocess.Popen(command, shell=True, cwd=cwd, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.threads = [threading.Thread(target=self._read, daemon=True),
                        threading.Thread(target=self._read_err, daemon=True)]
        for t in self.threads:
            t.start()

    def _read(self):
        for raw in self.proc.stdout:
            now = time.monotonic()
            line = raw.decode("latin-1").rstrip("\r\n")
            self.log.append((now, self.name, "<", line))
            self.lines.put((now, line))
        self.lines.put((time.monotonic(), None))

    def _read_err(self):
        for raw in self.proc.stderr:
            line = raw.decode("latin-1").rstrip("\r\n")
            self.log.append((time.monotonic(), self.name, "!", line))
            self.stderr_lines.append(line)

    def send(self, *lines):
        """Writes the lines in one go; returns the time just before the write."""
        data = "".join(line + "\n" for line in lines).encode()
        now = time.monotonic()
        for line in lines:
            self.log.append((now, self.name, ">", line))
        try:
            self.proc.stdin.write(data)
            self.proc.stdin.flush()
        except (BrokenPipeError, OSError):
            pass
        return now

    def wait_for(self, prefix, deadline, on_line=None):
        """(time, line) of the first line starting with `prefix`, None at EOF, 'timeout'."""
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return "timeout"
            try:
                stamp, line = self.lines.get(timeout=left)
            except queue.Empty:
                return "timeout"
            if line is None:
                return None
            if line.startswith(prefix):
                return stamp, line
            if on_line:
                on_line(line)

    def close(self):
        self.send("quit")
        try:
            self.proc.wait(timeout=3)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        for t in self.threads:
            t.join(timeout=1)
        return self.proc.returncode


# ---------------------------------------------------------------------------------------
# Time controls

class TimeControl:
    def __init__(self, text):
        self.text = text
        if "/" in text:
            moves, seconds = text.split("/")
            self.moves, self.base, self.inc = int(moves), float(seconds), 0.0
        else:
            base, _, inc = text.partition("+")
            self.moves, self.base, self.inc = 0, float(base), float(inc or 0)

    def pgn(self):
        if self.moves:
            return f"{self.moves}/{self.base:g}"
        return f"{self.base:g}+{self.inc:g}"


# ---------------------------------------------------------------------------------------
# One game

OPENINGS = [
    "e2e4 e7e5", "e2e4 c7c5", "d2d4 d7d5", "c2c4 e7e5", "g1f3 d7d5", "e2e4 e7e6 d2d4 d7d5",
    "e2e4 c7c6 d2d4 d7d5", "d2d4 g8f6 c2c4 e7e6", "d2d4 g8f6 c2c4 g7g6",
    "e2e4 e7e5 g1f3 b8c6", "e2e4 d7d5", "c2c4 c7c5", "d2d4 f7f5", "e2e4 d7d6 d2d4 g8f6",
    "b2b3 e7e5", "e2e4 g7g6",
]

MATE_SCORE = 100000


def parse_info(line):
    """(depth, score) of an "info depth" line; score in centipawns from the mover's side."""
    words = line.split()
    depth = score = None
    if len(words) > 2 and words[1] == "depth" and words[2].lstrip("-").isdigit():
        depth = int(words[2])
    if "score" in words:
        i = words.index("score")
        if i + 2 < len(words) and words[i + 2].lstrip("-").isdigit():
            n = int(words[i + 2])
            if words[i + 1] == "cp":
                score = n
            elif words[i + 1] == "mate":
                score = MATE_SCORE - abs(n) if n > 0 else -MATE_SCORE + abs(n)
    return depth, score


class Game:
    def __init__(self, args, number, opening, first_white):
        self.args, self.number, self.opening = args, number, opening
        self.first_white = first_white
        self.tc = TimeControl(args.tc)
        self.log = []
        self.result = "*"
        self.reason = ""
        self.fault = None  # (engine index, kind, detail)
        self.sans = []
        self.comments = []
        self.depths = ([], [])
        self.errors = [0, 0]  # "info string error" lines per engine
        self.exit_codes = [None, None]
        self.least_left = [None, None]  # seconds left on the clock after a move, smallest
        self.most_used = [0.0, 0.0]  # largest share of the clock spent on one move
        self.shares = ([], [])  # each move's time as a share of the clock before it
        self.over_tenth = [0, 0]  # moves over a tenth of the clock plus one increment
        self.control_left = ([], [])  # share of the period's time left at each control

    def run(self):
        args = self.args
        self.dir = os.path.join(args.out, "games", f"{self.number:04d}")
        os.makedirs(self.dir, exist_ok=True)
        engines = [None, None]
        try:
            for i in (0, 1):
                engines[i] = Engine(args.name[i], args.engine[i], self.dir, self.log)
            for i in (0, 1):
                if not self._start(i, engines[i]):
                    return self
            self._play(engines)
        except Exception as e:  # a fault of the manager must not end the whole match
            self.result, self.reason = "*", f"manager error: {e!r}"
            self.errors[0] += 1
        finally:
            for i in (0, 1):
                if engines[i]:
                    self.exit_codes[i] = engines[i].close()
            self._keep_or_drop()
        return self

    def _start(self, i, engine):
        engine.send("uci")
        if not isinstance(engine.wait_for("uciok", time.monotonic() + 10), tuple):
            self._forfeit(i, "crash", "no uciok at start-up")
            return False
        lines = [f"setoption name {k} value {v}" for k, v in self.args.option[i]]
        if self.args.chess960:
            lines.insert(0, "setoption name UCI_Chess960 value true")
        engine.send(*lines, "ucinewgame", "isready")
        if not isinstance(engine.wait_for("readyok", time.monotonic() + 10), tuple):
            self._forfeit(i, "crash", "no readyok at start-up")
            return False
        return True

    def _forfeit(self, i, kind, detail):
        self.fault = (i, kind, detail)
        # The side of engine i loses.
        white = (i == 0) == self.first_white
        self.result = "0-1" if white else "1-0"
        self.reason = f"{self.args.name[i]} {kind}: {detail}"

    def _play(self, engines):
        args, tc = self.args, self.tc
        start_fen = self.opening if args.chess960 else None
        board = Board(start_fen, chess960=True) if start_fen else Board()
        moves = []
        seen = {}
        for text in ([] if start_fen else self.opening.split()):
            legal = board.legal_moves()
            move = next(m for m in legal if uci_text(m) == text)
            self.sans.append(board.san(move, legal))
            self.comments.append("book")
            moves.append(text)
            board = board.play(move)
        clock = [tc.base, tc.base]  # seconds, [0] black, [1] white
        made = [0, 0]  # timed moves per colour
        scores = ([], [])  # per engine, from White's side
        while True:
            legal = board.legal_moves()
            key = board.key(legal)
            seen[key] = seen.get(key, 0) + 1
            if not legal:
                if board.in_check():
                    self.result, self.reason = ("0-1" if board.white else "1-0"), "checkmate"
                else:
                    self.result, self.reason = "1/2-1/2", "stalemate"
                return
            if board.insufficient():
                self.result, self.reason = "1/2-1/2", "insufficient material"
                return
            if seen[key] >= 3:
                self.result, self.reason = "1/2-1/2", "threefold repetition"
                return
            if board.halfmove >= 100:
                self.result, self.reason = "1/2-1/2", "fifty-move rule"
                return
            if len(moves) >= args.max_plies:
                self.result, self.reason = "1/2-1/2", f"adjudication: {args.max_plies} plies"
                return
            if self._adjudicate(scores):
                return
            side = 1 if board.white else 0
            i = 0 if board.white == self.first_white else 1
            engine = engines[i]
            go = f"go wtime {round(clock[1] * 1000)} btime {round(clock[0] * 1000)}"
            if tc.inc:
                go += f" winc {round(tc.inc * 1000)} binc {round(tc.inc * 1000)}"
            if tc.moves:
                go += f" movestogo {tc.moves - made[side] % tc.moves}"
            origin = f"position fen {start_fen}" if start_fen else "position startpos"
            position = origin + " moves " + " ".join(moves) if moves else origin
            last = {"depth": None, "score": None}

            def on_line(line):
                if line.startswith("info string") and "error" in line:
                    self.errors[i] += 1
                elif line.startswith("info depth"):
                    depth, score = parse_info(line)
                    if depth is not None:
                        last["depth"] = max(depth, last["depth"] or 0)
                    if score is not None:
                        last["score"] = score
                elif line.startswith("info") and " score " in line:
                    _, score = parse_info(line)
                    if score is not None:
                        last["score"] = score

            start = engine.send(position, go)
            got = engine.wait_for("bestmove", start + clock[side] + args.stall, on_line)
            if got == "timeout":
                self._forfeit(i, "stall", f"no bestmove within {clock[side]:.3f} s + "
                              f"{args.stall:g} s after '{go}' (ply {len(moves) + 1})")
                return
            if got is None:
                code = engine.proc.poll()
                self._forfeit(i, "crash", f"output ended while thinking, exit code {code} "
                              f"(ply {len(moves) + 1})")
                return
            stamp, line = got
            used = stamp - start
            self.depths[i].append(last["depth"] or 0)
            if used > clock[side] + args.tolerance:
                self._forfeit(i, "time forfeit", f"used {used * 1000:.1f} ms with "
                              f"{clock[side] * 1000:.1f} ms on the clock (ply {len(moves) + 1})")
                return
            words = line.split()
            text = words[1] if len(words) > 1 else ""
            move = next((m for m in legal if uci_text(m) == text), None)
            if move is None:
                self._forfeit(i, "illegal move", f"'{line}' (ply {len(moves) + 1})")
                return
            left = clock[side] - used
            if self.least_left[i] is None or left < self.least_left[i]:
                self.least_left[i] = left
            self.most_used[i] = max(self.most_used[i], used / clock[side])
            self.shares[i].append(used / clock[side])
            before_control = tc.moves and (made[side] + 1) % tc.moves == 0
            if used > 0.1 * clock[side] + tc.inc and not before_control:
                self.over_tenth[i] += 1
            clock[side] += tc.inc - used
            made[side] += 1
            if tc.moves and made[side] % tc.moves == 0:
                self.control_left[i].append(clock[side] / tc.base)
                clock[side] += tc.base
            score = last["score"]
            if score is not None:
                scores[i].append(score if board.white else -score)
            else:
                scores[i].append(None)
            note = f"{used:.3f}s"
            if score is not None:
                shown = (f"M{MATE_SCORE - abs(score)}" if abs(score) > MATE_SCORE // 2
                         else f"{score / 100:.2f}")
                note = f"{'' if score < 0 else '+'}{shown}/{last['depth'] or 0} {note}"
            self.sans.append(board.san(move, legal))
            self.comments.append(note)
            moves.append(text)
            board = board.play(move)

    def _adjudicate(self, scores):
        n, margin = self.args.adjudicate_moves, self.args.adjudicate_cp
        if n <= 0 or len(scores[0]) < n or len(scores[1]) < n:
            return False
        recent = scores[0][-n:] + scores[1][-n:]
        if any(s is None for s in recent):
            return False
        for sign, result in ((1, "1-0"), (-1, "0-1")):
            if all(sign * s >= margin for s in recent):
                self.result = result
                self.reason = f"adjudication: both scores beyond {margin / 100:g} pawns"
                return True
        return False

    def _keep_or_drop(self):
        """A faulty game keeps its directory and I/O log; a clean one leaves nothing."""
        troubled = self.fault or any(self.errors) or any(
            c not in (0, None) for c in self.exit_codes)
        if troubled or self.args.keep_logs:
            with open(os.path.join(self.dir, "io.log"), "w") as f:
                t0 = self.log[0][0] if self.log else 0
                for stamp, name, direction, line in sorted(self.log, key=lambda r: r[0]):
                    f.write(f"{(stamp - t0) * 1000:10.1f} {name} {direction} {line}\n")
            with open(os.path.join(self.dir, "game.pgn"), "w") as f:
                f.write(self.pgn())
        else:
            shutil.rmtree(self.dir, ignore_errors=True)

    def pgn(self):
        names = self.args.name
        white, black = (names[0], names[1]) if self.first_white else (names[1], names[0])
        tags = [("Event", self.args.event), ("Site", "local"),
                ("Date", datetime.date.today().strftime("%Y.%m.%d")),
                ("Round", str(self.number)), ("White", white), ("Black", black),
                ("Result", self.result), ("TimeControl", self.tc.pgn())]
        if self.args.chess960:
            tags += [("Variant", "Chess960"), ("SetUp", "1"), ("FEN", self.opening)]
        else:
            tags.append(("Opening", self.opening))
        tags.append(("Termination", self.reason))
        out = "".join(f'[{k} "{v}"]\n' for k, v in tags) + "\n"
        words = []
        for ply, (san, note) in enumerate(zip(self.sans, self.comments)):
            if ply % 2 == 0:
                words.append(f"{ply // 2 + 1}.")
            words.extend((san, "{" + note + "}"))
        words.append(self.result)
        line = ""
        for w in words:
            if len(line) + len(w) + 1 > 79:
                out += line + "\n"
                line = w
            else:
                line = f"{line} {w}" if line else w
        return out + line + "\n\n"


# ---------------------------------------------------------------------------------------
# The match

def summarize(args, games):
    s = {"tc": args.tc, "engine1": args.name[0], "engine2": args.name[1],
         "options2": dict(args.option[1]), "games": len(games),
         "wins": 0, "draws": 0, "losses": 0, "reasons": {}}
    for who in ("engine1", "engine2"):
        s[who + "_faults"] = {"time forfeit": 0, "illegal move": 0, "stall": 0, "crash": 0}
    depths = ([], [])
    for g in games:
        white_score = {"1-0": 1, "0-1": 0}.get(g.result, 0.5)
        own = white_score if g.first_white else 1 - white_score
        s["wins" if own == 1 else "losses" if own == 0 else "draws"] += 1
        kind = g.reason.split(":")[0] if not g.fault else g.fault[1]
        s["reasons"][kind] = s["reasons"].get(kind, 0) + 1
        if g.fault:
            s[("engine1", "engine2")[g.fault[0]] + "_faults"][g.fault[1]] += 1
        for i in (0, 1):
            depths[i].extend(g.depths[i])
    s["score"] = (s["wins"] + 0.5 * s["draws"]) / max(1, len(games))
    for i, who in enumerate(("engine1", "engine2")):
        s[who + "_avg_depth"] = round(sum(depths[i]) / max(1, len(depths[i])), 2)
        s[who + "_moves"] = len(depths[i])
        s[who + "_moves_without_depth"] = sum(1 for d in depths[i] if d == 0)
        s[who + "_error_lines"] = sum(g.errors[i] for g in games)
        s[who + "_bad_exit_codes"] = sum(1 for g in games if g.exit_codes[i] not in (0, None))
        lefts = [(g.least_left[i], g.number) for g in games if g.least_left[i] is not None]
        if lefts:
            left, number = min(lefts)
            s[who + "_least_clock_left_ms"] = {"ms": round(left * 1000, 1), "round": number}
        s[who + "_most_clock_used"] = round(max((g.most_used[i] for g in games), default=0), 3)
        used = sorted(x for g in games for x in g.shares[i])
        if used:  # the largest share is most_clock_used
            s[who + "_clock_share_median_percent"] = round(100 * used[len(used) // 2], 2)
        s[who + "_moves_over_a_tenth"] = sum(g.over_tenth[i] for g in games)
        ratios = sorted(g.least_left[i] / max(g.least_left[1 - i], 1e-3) for g in games
                        if g.least_left[i] is not None and g.least_left[1 - i] is not None)
        if ratios:
            # own least clock against the opponent's, in the median game
            s[who + "_least_clock_ratio_median"] = round(ratios[len(ratios) // 2], 2)
        shares = sorted(x for g in games for x in g.control_left[i])
        if shares:
            s[who + "_left_at_control_percent"] = {
                "controls": len(shares), "mean": round(100 * sum(shares) / len(shares), 1),
                "median": round(100 * shares[len(shares) // 2], 1),
                "max": round(100 * shares[-1], 1)}
    s["faulty_games"] = [{"round": g.number, "reason": g.reason,
                          "dir": os.path.join(args.out, "games", f"{g.number:04d}")}
                         for g in games if g.fault or any(g.errors)]
    return s


def opening(args, pair):
    """The opening of a pair of games: a fixed line, then random plies that leave the
    game going (a mate or stalemate in the opening is drawn again)."""
    base = OPENINGS[pair % len(OPENINGS)]
    if args.random_plies <= 0:
        return base
    rng = random.Random(args.seed * 1000003 + pair)
    while True:
        board = Board()
        for text in base.split():
            board = board.play(next(m for m in board.legal_moves() if uci_text(m) == text))
        words = base.split()
        for _ in range(args.random_plies):
            legal = board.legal_moves()
            if not legal:
                break
            move = rng.choice(legal)
            words.append(uci_text(move))
            board = board.play(move)
        if board.legal_moves():
            return " ".join(words)


def main():
    ap = argparse.ArgumentParser(description="UCI match manager")
    ap.add_argument("--engine1", help="command line of the engine under test")
    ap.add_argument("--engine2", help="command line of the opponent")
    ap.add_argument("--name1", default="Engine1")
    ap.add_argument("--name2", default="Engine2")
    ap.add_argument("--option1", action="append", default=[], metavar="NAME=VALUE")
    ap.add_argument("--option2", action="append", default=[], metavar="NAME=VALUE")
    ap.add_argument("--tc", default="10+0.1", help='"base+inc" or "moves/seconds"')
    ap.add_argument("--games", type=int, default=12)
    ap.add_argument("--concurrency", type=int, default=6)
    ap.add_argument("--out", default="match-out")
    ap.add_argument("--event", default="Match")
    ap.add_argument("--tolerance", type=float, default=0.025, help="seconds over the clock")
    ap.add_argument("--stall", type=float, default=1.0, help="seconds past the clock")
    ap.add_argument("--max-plies", type=int, default=200)
    ap.add_argument("--adjudicate-cp", type=int, default=1000)
    ap.add_argument("--adjudicate-moves", type=int, default=6)
    ap.add_argument("--keep-logs", action="store_true")
    ap.add_argument("--random-plies", type=int, default=0,
                    help="after each opening, this many random legal plies (a pair of games "
                         "shares them)")
    ap.add_argument("--selftest", action="store_true")
    ap.add_argument("--chess960", action="store_true", help="Chess960 games")
    ap.add_argument("--starts", help="Chess960 start FENs, one a line (default: drawn)")
    ap.add_argument("--seed", type=int, default=1,
                    help="of the random plies and the drawn Chess960 start positions")
    args = ap.parse_args()
    if args.selftest:
        return selftest()
    if not args.engine1 or not args.engine2:
        ap.error("--engine1 and --engine2 are required")
    args.engine = (args.engine1, args.engine2)
    args.name = (args.name1, args.name2)
    args.option = tuple([tuple(o.split("=", 1)) for o in opts]
                        for opts in (args.option1, args.option2))
    TimeControl(args.tc)  # fails early on a malformed control
    os.makedirs(args.out, exist_ok=True)

    if args.chess960:
        if args.starts:
            with open(args.starts) as f:
                openings = [line.split(";")[0].strip() for line in f
                            if line.strip() and not line.startswith("#")]
        else:
            rng = random.Random(args.seed)
            openings = [chess960_start(rng.randrange(960)) for _ in range(args.games // 2 + 1)]
        jobs = [Game(args, n + 1, openings[(n // 2) % len(openings)], n % 2 == 0)
                for n in range(args.games)]
    else:
        jobs = [Game(args, n + 1, opening(args, n // 2), n % 2 == 0) for n in range(args.games)]
    done = []
    began = time.monotonic()
    pgn_path = os.path.join(args.out, "games.pgn")
    with open(pgn_path, "w") as pgn, concurrent.futures.ThreadPoolExecutor(
            args.concurrency) as pool:
        for future in concurrent.futures.as_completed([pool.submit(g.run) for g in jobs]):
            g = future.result()
            done.append(g)
            pgn.write(g.pgn())
            pgn.flush()
            s = summarize(args, done)
            print(f"[{time.monotonic() - began:6.0f}s] game {g.number:3d} {g.result:7s} "
                  f"{g.reason:40.40s} | {args.name1} +{s['wins']} ={s['draws']} "
                  f"-{s['losses']}", flush=True)
    done.sort(key=lambda g: g.number)
    s = summarize(args, done)
    s["wall_seconds"] = round(time.monotonic() - began, 1)
    with open(os.path.join(args.out, "summary.json"), "w") as f:
        json.dump(s, f, indent=2)
    print(json.dumps(s, indent=2))
    return 0


if __name__ == "__main__":
    sys.exit(main())
