#!/usr/bin/env python3
"""How often an engine's moves lose more than a pawn, judged by Stockfish.

Reads match.py's games.pgn, searches every position of every game with Stockfish to a
fixed depth, and for each move of the player named by --player compares the score of the
position before it (Stockfish's best) with the score after it: the loss. Scores are taken
from the mover's side and clamped to +-1000 cp (a mate counts as 1000), so that a won or
lost position does not count every move as a blunder. Prints the table of losses.

Usage: blunders.py GAMES.PGN --player Vossik-1500 [--depth 14] [--jobs 4] [--games N]
"""
import argparse
import concurrent.futures
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "..", "wdl"))
from match import Board, uci_text  # noqa: E402
from fit import resolve  # noqa: E402

CLAMP = 1000


def games(path):
    """(white, black, [uci moves], plies of the book) per game."""
    with open(path) as f:
        text = f.read()
    for game in re.split(r"\n(?=\[Event )", text):
        white = re.search(r'\[White "([^"]+)"\]', game)
        black = re.search(r'\[Black "([^"]+)"\]', game)
        if not white or "\n\n" not in game:
            continue
        body = game.split("\n\n", 1)[1]
        book = body.count("{book}")
        body = re.sub(r"\{[^}]*\}", " ", body)
        board, moves = Board(), []
        for word in body.split():
            if re.match(r"^\d+\.$", word) or word in ("1-0", "0-1", "1/2-1/2", "*"):
                continue
            m = resolve(board, word)
            moves.append(uci_text(m))
            board = board.play(m)
        yield white.group(1), black.group(1), moves, book


def scores(stockfish, moves, depth):
    """Stockfish's score of every position of the game (side to move), clamped."""
    proc = subprocess.Popen([stockfish], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    out = []
    try:
        proc.stdin.write("uci\nsetoption name Hash value 64\nisready\n")
        proc.stdin.flush()
        for ply in range(len(moves) + 1):
            board = Board()
            for text in moves[:ply]:
                board = board.play(next(m for m in board.legal_moves() if uci_text(m) == text))
            if not board.legal_moves():
                out.append(-CLAMP if board.in_check() else 0)
                continue
            proc.stdin.write("position startpos moves %s\ngo depth %d\n" % (" ".join(moves[:ply]),
                                                                         depth))
            proc.stdin.flush()
            score = 0
            for line in proc.stdout:
                m = re.search(r" score (cp|mate) (-?\d+)", line)
                if m and line.startswith("info depth"):
                    n = int(m.group(2))
                    score = n if m.group(1) == "cp" else (CLAMP if n > 0 else -CLAMP)
                if line.startswith("bestmove"):
                    break
            out.append(max(-CLAMP, min(CLAMP, score)))
    finally:
        proc.stdin.write("quit\n")
        proc.stdin.flush()
        proc.wait()
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("pgn")
    ap.add_argument("--player", required=True)
    ap.add_argument("--depth", type=int, default=14)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--games", type=int, default=0, help="only the first N games of the player")
    ap.add_argument("--stockfish", default="/usr/games/stockfish")
    args = ap.parse_args()
    todo = [g for g in games(args.pgn) if args.player in g[:2]]
    if args.games > 0:
        todo = todo[:args.games]
    losses = []
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        results = pool.map(lambda g: scores(args.stockfish, g[2], args.depth), todo)
        for (white, _, moves, book), score in zip(todo, results):
            first = 0 if white == args.player else 1
            # the opening plies of match.py are the book, not the player's
            for ply in range(first, len(moves), 2):
                if ply >= book:
                    losses.append(score[ply] + score[ply + 1])
    n = len(losses)
    print("%d games, %d moves of %s, Stockfish depth %d" % (len(todo), n, args.player, args.depth))
    for limit in (0, 50, 100, 200, 300):
        k = sum(1 for x in losses if x <= limit)
        print("loss <= %4d cp: %5d moves, %5.1f%%" % (limit, k, 100 * k / max(1, n)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
