#!/usr/bin/env python3
"""Input that cannot mislead, over pipes: commands with blanks and carriage returns around
them, a FEN refused whole with the position before it kept, a moves list that ends at its
first refused move, and a transcript that cannot be written, said once in the dialect's
error form.

Usage: test_careful_input.py ENGINE_PATH BUILD_DIR"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import harness  # noqa: E402
from harness import BESTMOVE, MOVE, Engine, check  # noqa: E402

BLACK_MATES = "7r/8/8/8/8/1k6/8/K7 b - - 0 1"  # only h8h1 mates
WHITE_MATES = "k7/8/1K6/8/8/8/8/7R w - - 0 1"  # only h1h8 mates
REPORT = r"info string error in (?:parse|uci)\(\d+\): "


def test_blanks_around_commands(path):
    e = Engine(path)
    try:
        e.send(" isready\nisready\r\r\n\tposition fen %s \n" % WHITE_MATES)
        e.wait_for("readyok\nreadyok\n")
        e.send("go depth 2\n")
        m, _ = e.wait_for(BESTMOVE)
        check(m.group(1) == "h1h8", "the position with blanks around it: %s" % m.group(1))
        # While a search runs: a readyok at once, a stop that stops, a quit that quits.
        start = e.mark
        e.send("position startpos\ngo infinite\n")
        e.wait_for("info depth 2 ")
        e.send("isready \n")
        e.wait_for("readyok\n")
        check(not BESTMOVE.search(e.text()[start:e.mark]), "readyok while the search goes on")
        e.send(" stop\n")
        m, _ = e.wait_for(BESTMOVE)
        check(MOVE.match(m.group(1)), "bestmove after ' stop': %s" % m.group(1))
        e.send("go infinite\n")
        e.wait_for("info depth 2 ")
        e.send("quit\r\r\n")
        e.wait_for(BESTMOVE)
        check(e.finish(5) == 0, "exit code after 'quit\\r\\r'")
    finally:
        e.close()


# Every malformed field of a FEN, one row each: the report it gives.
BAD_FENS = [
    ("k8/8/1K6/8/8/8/8/7R w - - 0 1", "FEN refused: rank 8 holds 9 squares, not 8!"),
    ("k7/8/1K6/8/8/8/8/6R w - - 0 1", "FEN refused: rank 1 holds 7 squares, not 8!"),
    ("k7/1K6/8/8/8/8/7R w - - 0 1", "FEN refused: 7 ranks, not 8!"),
    ("k7/8/1K6/8/8/8/8/7X w - - 0 1", "FEN refused: 'X' is no piece letter!"),
    ("k7/8/1K6/8/8/8/8/7R x - - 0 1", "2nd token!"),
    ("k7/8/1K6/8/8/8/8/7R W - - 0 1", "2nd token!"),
    ("k7/8/1K6/8/8/8/8/7R w KQkqK - 0 1", "FEN refused: castling rights 'KQkqK' are neither - "
     "nor KQkq!"),
    ("k7/8/1K6/8/8/8/8/7R w K-q - 0 1", "FEN refused: castling rights 'K-q' are neither - nor "
     "KQkq!"),
    ("k7/8/1K6/8/8/8/8/7R w - z9 0 1", "4nd token / line!"),
    ("k7/8/1K6/8/8/8/8/7R w - e4 0 1", "4nd token / rank!"),
    ("k7/8/1K6/8/8/8/8/7R w - - abc 1", "FEN refused: halfmove count 'abc' is no number!"),
    ("k7/8/1K6/8/8/8/8/7R w - - -5 1", "FEN refused: halfmove count '-5' is no number!"),
    ("k7/8/1K6/8/8/8/8/7R w - - 0 1x", "FEN refused: move number '1x' is no number!"),
    ("k7/8/1K6/8/8/8/8/7R w - - 0 1 and more", "FEN refused: text after its six fields: "
     "'and more'"),
    ("k7/8/1K6/8/8/8/8/7R w - - 0 1 junk moves h1h8", "FEN refused: text after its six "
     "fields: 'junk moves h1h8'"),
]


def test_malformed_fens_change_nothing(path):
    e = Engine(path)
    try:
        e.send("position fen %s\nisready\n" % BLACK_MATES)
        e.sync()
        for fen, report in BAD_FENS:
            e.send("position fen %s\nisready\n" % fen)
            out = e.sync()
            check(re.fullmatch(REPORT + re.escape(report) + "\n", out),
                  "%s: one report %r, not %r" % (fen, report, out))
            e.send("go depth 3\n")
            m, _ = e.wait_for(BESTMOVE)
            check(m.group(1) == "h8h1", "%s: the old position is lost (%s)" % (fen, m.group(1)))
    finally:
        e.close()


def test_moves_line_stops_at_the_refused_move(path):
    # Castling written as king takes rook, as a Chess960 GUI sends it in a normal game.
    e = Engine(path)
    try:
        e.send("position startpos moves e2e4 e7e5 g1f3 g8f6 f1c4 f8c5 e1h1 e8h8 d2d3\n"
               "isready\n")
        out = e.sync()
        check(re.fullmatch(REPORT + r"erroneous move in 'position' command: move 7 'e1h1' "
                           r"\(Impossible Move\.\), it and the moves after it are not played\n",
                           out), "one report naming e1h1: %r" % out)
        e.send("go depth 3\n")
        m, _ = e.wait_for(BESTMOVE)
        # White to move in the position of the first six moves.
        board = "rnbqk2r/pppp1ppp/5n2/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R"
        squares = "".join(c if not c.isdigit() else "." * int(c) for c in board).split("/")
        moved = squares[8 - int(m.group(1)[1])]["abcdefgh".index(m.group(1)[0])]
        check(moved.isupper(), "bestmove %s moves a white piece (%s)" % (m.group(1), moved))
    finally:
        e.close()


def test_transcript_failures_said_once(path):
    unwritable = "/sys/vossik-main.out" if os.geteuid() == 0 else None
    targets = [("a directory", "Is a directory"), ("unwritable", "Permission denied"),
               ("a link to /dev/full", "No space left on device")]
    for kind, reason in targets:
        for dialect in ("uci", "console"):
            d = tempfile.mkdtemp(prefix="vossik-test-")
            try:
                main = os.path.join(d, "main.out")
                if kind == "a directory":
                    os.mkdir(main)
                elif kind == "unwritable":
                    if unwritable:  # root writes anywhere but in sysfs
                        os.symlink(unwritable, main)
                    else:
                        open(main, "w").close()
                        os.chmod(main, 0o444)
                else:
                    os.symlink("/dev/full", main)
                lines = ("uci\nposition fen %s\ngo depth 2\nisready\nquit\n" % WHITE_MATES
                         if dialect == "uci" else "e3e4\nx\n.q\n")
                p = subprocess.run([os.path.abspath(path)], input=lines.encode(),
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, cwd=d,
                                   timeout=20 * harness.SLOW)
                out = p.stdout.decode("utf-8", "replace")
                form = "info string error in" if dialect == "uci" else "Error in"
                said = re.findall(r"(.*)%s io\(\d+\): The transcript main\.out cannot be "
                                  r"(?:opened|written): ([^;\n]*); the session is not "
                                  r"recorded[^\n]*\n" % form, out)
                what = "%s, %s" % (kind, dialect)
                check(p.returncode == 0, "%s: exit code %d" % (what, p.returncode))
                check(said == [("", reason)], "%s: one report of %r: %r" % (what, reason, out))
                check(out.count("transcript") == 1, "%s: said once" % what)
                if dialect == "uci":
                    check(BESTMOVE.findall(out) == ["h1h8"], "%s: play goes on" % what)
                    check(out.index("uciok") < out.index("info string"), "%s: reported in the "
                          "dialect chosen" % what)
            finally:
                shutil.rmtree(d, ignore_errors=True)


if __name__ == "__main__":
    harness.configure(sys.argv[2])
    sys.exit(harness.run([test_blanks_around_commands, test_malformed_fens_change_nothing,
                      test_moves_line_stops_at_the_refused_move,
                      test_transcript_failures_said_once], sys.argv[1]))
