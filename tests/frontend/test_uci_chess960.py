#!/usr/bin/env python3
"""Chess960 over the protocol: castling as the king taking its rook in and out, X-FEN and
Shredder-FEN round trips through the console's saved game, the standard game the same with
the option on and off, and the refusals (each one message, the position kept).

Usage: test_uci_chess960.py ENGINE BUILD_DIR
"""
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import harness  # noqa: E402
from harness import BESTMOVE, Engine, check  # noqa: E402

ON = "setoption name UCI_Chess960 value true\n"
REPORT = r"info string error in (?:parse|uci)\(\d+\): "


def bestmove(e, go):
    e.send(go + "\n")
    m, _ = e.wait_for(BESTMOVE)
    return m.group(1)


def test_castling_in_and_out(path):
    e = Engine(path)
    try:
        e.send(ON + "isready\n")
        check(e.sync() == "", "setoption printed: %r" % e.since_mark())
        # In: the king takes its rook; the rook is on f1 (king on g1) and d8 afterwards.
        e.send("position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1h1 e8a8\nisready\n")
        check(e.sync() == "", "castling refused: %r" % e.since_mark())
        check(bestmove(e, "go depth 2 searchmoves f1f8") == "f1f8", "the rook is not on f1")
        # Out, and searchmoves in the same form: king b1, rook a1 goes to d1.
        e.send("position fen 4k2r/8/8/8/8/8/8/RK3B2 w A - 0 1\n")
        check(bestmove(e, "go depth 3 searchmoves b1a1") == "b1a1", "castling not written b1a1")
        # The two-square king move where it cannot be a king step.
        e.send("position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1g1 e8c8\nisready\n")
        check(e.sync() == "", "two-square castling refused: %r" % e.since_mark())
        check(bestmove(e, "go depth 2 searchmoves f1f8") == "f1f8", "two-square castling not made")
        # A search in a Chess960 start position with castling in its lines, two threads
        # and two lines: every bestmove and pv word is a move of the position.
        e.send("setoption name Threads value 2\nsetoption name MultiPV value 2\n"
               "position fen bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w GEge - 0 1 "
               "moves h1g3 h8g6 g3h5 g6h4\n")
        check(re.match(r"^[a-h][1-8][a-h][1-8]$", bestmove(e, "go depth 6")), "bestmove")
        e.send("setoption name Threads value 1\nsetoption name MultiPV value 1\n"
               "setoption name Selective value true\n"
               "position fen bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w GEge - 0 1 "
               "moves h1g3 h8g6 g3h5 g6h4\n")
        check(bestmove(e, "go depth 5 searchmoves f1g1") == "f1g1", "selective search castling")
        e.send("quit\n")
        check(e.finish() == 0, "exit code")
    finally:
        e.close()


def test_standard_game_alike_on_and_off(path):
    """The option changes nothing in the standard game but castling's notation."""
    outputs = []
    for option in ("", ON):
        e = Engine(path)
        try:
            e.send(option + "position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6\n"
                   "go depth 5\n")
            e.wait_for(BESTMOVE)
            # The keys are drawn from the clock at start-up: the table's fill, and with it
            # a few nodes, may differ.
            lines = [re.sub(r" time \d+| nps \d+| hashfull \d+| nodes \d+", "", line)
                     for line in e.text().splitlines()
                     if line.startswith(("info depth", "bestmove"))]
            outputs.append(lines)
            e.send("quit\n")
            e.finish()
        finally:
            e.close()
    off, on = outputs
    check(len(off) == len(on) and off, "different searches:\n%s\n%s" % (off, on))
    for a, b in zip(off, on):
        check(a.replace("e1g1", "e1h1").replace("e8g8", "e8h8") == b, "%s\n%s" % (a, b))


def test_fen_round_trip_through_a_saved_game(path):
    """Shredder-FEN in, X-FEN out: the console's PGN of a Chess960 game."""
    e = Engine(path)
    pgn = os.path.join(tempfile.mkdtemp(prefix="vossik-960-"), "game.pgn")
    try:
        e.send(ON + "maro\n.f bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w GEge - 0 1\n"
               ".l1\nh1g3\n")
        e.wait_for(harness.FIRST_PROMPT.replace("1.", "2."))
        e.send("O-O\n")
        e.wait_for(harness.FIRST_PROMPT.replace("1.", "3."))
        e.send(".p " + pgn + "\n.q\n")
        e.finish()
        with open(pgn) as f:
            game = f.read()
        check('[Variant "Chess960"]\n[SetUp "1"]\n[FEN "bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/'
              'BQNBRKRN w KQkq - 0 1"]\n' in game, "tags:\n" + game)
        check(re.search(r"^1\. Ng3 \S+ 2\. O-O ", game, re.M), "moves:\n" + game)
    finally:
        e.close()


def test_refusals(path):
    """One message each; the previous position is kept (the mate in one still stands)."""
    mate = "position fen k7/8/1K6/8/8/8/8/7R w - - 0 1\n"  # only h1h8 mates
    cases = [
        (ON, "position fen 4k3/8/8/8/8/8/8/R3K3 w HA - 0 1",
         "FEN castling right 'H': no white rook on the h-file of its first rank!"),
        (ON, "position fen r3k2r/8/8/8/8/8/8/R3KR1R w HFha - 0 1",
         "FEN castling field 'HFha' gives the white king two rooks on one wing!"),
        (ON, "position fen 4k3/8/8/8/8/8/8/K1R4R w HC - 0 1",
         "the white king does not stand between its rooks"),
        ("", "position fen bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w GEge - 0 1",
         "names rook files: that is Chess960, and UCI_Chess960 is off!"),
    ]
    for option, line, message in cases:
        e = Engine(path)
        try:
            e.send(option + mate + line + "\nisready\n")
            out = e.sync()
            check(re.fullmatch(REPORT + ".*\n", out) and message in out, "%s: %r" % (line, out))
            check(bestmove(e, "go depth 2") == "h1h8", "%s: the position was lost" % line)
            e.send("quit\n")
            e.finish()
        finally:
            e.close()
    # Switched during a search: refused, and the next FEN with rook files is refused too.
    e = Engine(path)
    try:
        e.send(mate + "go infinite\n" + ON + "stop\n")
        e.wait_for(BESTMOVE)
        check(re.search(REPORT + "UCI_Chess960 cannot change during a search, it stays false\n",
                        e.text()), "no refusal: %r" % e.text()[-500:])
        e.send("position fen bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w GEge - 0 1\n"
               "isready\n")
        check("UCI_Chess960 is off" in e.sync(), "the option changed")
        e.send("quit\n")
        e.finish()
    finally:
        e.close()


if __name__ == "__main__":
    harness.configure(sys.argv[2])
    sys.exit(harness.run([test_castling_in_and_out, test_standard_game_alike_on_and_off,
                      test_fen_round_trip_through_a_saved_game, test_refusals], sys.argv[1]))
