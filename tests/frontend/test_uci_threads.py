#!/usr/bin/env python3
"""UCI with helper threads: the searches, the commands that meet them and the number of
threads actually running, and a legal bestmove in a few hundred positions; with the
full-width search and again with the selective one.

Usage: test_uci_threads.py ENGINE_PATH BUILD_DIR"""
import os
import random
import re
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
import harness  # noqa: E402
import match  # noqa: E402
from harness import BESTMOVE, check, quit_cleanly  # noqa: E402

Engine = harness.search_engine  # with the search that run_both_searches chose

INFO_DEPTH = re.compile(r"^info depth (\d+) .* nodes (\d+) ", re.M)


def helpers_of(e):
    """The engine's running helper threads, known by their name."""
    count = 0
    for tid in os.listdir("/proc/%d/task" % e.proc.pid):
        try:
            with open("/proc/%d/task/%s/comm" % (e.proc.pid, tid)) as f:
                count += f.read().strip() == "search helper"
        except OSError:
            pass  # the thread has just ended
    return count


def wait_threads(e, want, seconds=5):
    """The engine searches with `want` threads within the time: the main one and
    want - 1 helpers (they start and end with each search)."""
    deadline = time.monotonic() + seconds * harness.SLOW
    while time.monotonic() < deadline:
        if helpers_of(e) == want - 1:
            return True
        time.sleep(0.01)
    return False


def legal_texts(fen, moves):
    board = match.Board(fen)
    for m in moves:
        board = board.play(next(x for x in board.legal_moves() if match.uci_text(x) == m))
    return {match.uci_text(m) for m in board.legal_moves()}


def test_depth_and_movetime(path):
    e = Engine(path)
    try:
        e.send("setoption name Threads value 4\nposition startpos moves e2e4\ngo depth 6\n")
        m, _ = e.wait_for(BESTMOVE)
        depths = [int(d) for d, _ in INFO_DEPTH.findall(e.text())]
        check(sorted(set(depths)) == list(range(1, 7)), "depths %r" % depths)
        check(m.group(1) in legal_texts(match.START_FEN, ["e2e4"]), "bestmove %s" % m.group(1))
        check(wait_threads(e, 1), "helpers still running after bestmove")
        sent = e.send("go movetime 500\n")
        m, arrived = e.wait_for(BESTMOVE)
        check(m.group(1) in legal_texts(match.START_FEN, ["e2e4"]), "bestmove %s" % m.group(1))
        check(0.45 < arrived - sent < 1.5 * harness.SLOW, "movetime 500 took %.2fs" % (arrived - sent))
        quit_cleanly(e)
    finally:
        e.close()


def test_infinite_isready_stop_and_thread_count(path):
    e = Engine(path)
    try:
        e.send("setoption name Threads value 4\ngo infinite\n")
        check(wait_threads(e, 4), "not 3 helpers: %d" % helpers_of(e))
        time.sleep(0.3)
        sent = e.send("isready\n")
        _, arrived = e.wait_for("readyok\n")
        check(arrived - sent < 0.25 * harness.SLOW, "readyok after %.3fs" % (arrived - sent))
        check("bestmove" not in e.text(), "bestmove before stop")
        # A new count applies to the next search; a refused one keeps the old value.
        e.send("setoption name Threads value 2\nsetoption name Threads value 0\n")
        sent = e.send("stop\n")
        _, arrived = e.wait_for(BESTMOVE)
        check(arrived - sent < 0.5 * harness.SLOW, "bestmove %.3fs after stop" % (arrived - sent))
        check(wait_threads(e, 1), "helpers still running after bestmove")
        e.send("go infinite\n")
        check(wait_threads(e, 2), "not 1 helper in the next search: %d" % helpers_of(e))
        e.send("stop\n")
        e.wait_for(BESTMOVE)
        refused = r"info string error in uci\(\d+\): Threads value '0' refused \(1 to \d+\), it stays 2"
        check(re.search(refused, e.text()), "no report for Threads 0")
        quit_cleanly(e)
    finally:
        e.close()


def test_quit_during_search(path):
    e = Engine(path)
    try:
        e.send("setoption name Threads value 4\ngo infinite\n")
        check(wait_threads(e, 4), "not 4 threads while searching")
        time.sleep(0.2)
        quit_cleanly(e)
        check(len(BESTMOVE.findall(e.text())) == 1, "one bestmove before the end")
    finally:
        e.close()


def test_options_during_search_apply_after_it(path):
    e = Engine(path)
    try:
        e.send("setoption name Threads value 3\nposition startpos\ngo infinite\n")
        check(wait_threads(e, 3), "not 3 threads while searching")
        e.send("setoption name Hash value 16\nsetoption name KingSafetyCare1 value 120\n"
               "setoption name Clear Hash\n")
        time.sleep(0.2)
        e.send("stop\n")
        e.wait_for(BESTMOVE)
        start = e.mark
        e.send("uci\n")
        e.wait_for("uciok\n")
        check("KingSafetyCare1 type spin default 120" in e.text()[start:e.mark],
              "KingSafetyCare1 not applied after the search")
        e.send("go depth 5\n")
        m, _ = e.wait_for(BESTMOVE)
        check(m.group(1) in legal_texts(match.START_FEN, []), "bestmove %s" % m.group(1))
        check("error" not in e.text(), "error reported: %s" % e.text()[-800:])
        quit_cleanly(e)
    finally:
        e.close()


def test_ponder_multipv_and_searchmoves_with_helpers(path):
    e = Engine(path)
    try:
        e.send("setoption name Threads value 4\nposition startpos moves e2e4\n"
               "go ponder wtime 3000 btime 3000\n")
        check(wait_threads(e, 4), "not 3 helpers while pondering")
        time.sleep(0.3)
        check("bestmove" not in e.text(), "bestmove while pondering")
        sent = e.send("ponderhit\n")
        m, arrived = e.wait_for(BESTMOVE)
        check(arrived - sent < 0.6 * harness.SLOW, "bestmove %.2fs after ponderhit" % (arrived - sent))
        check(m.group(1) in legal_texts(match.START_FEN, ["e2e4"]), "bestmove %s" % m.group(1))
        start = e.mark
        e.send("setoption name MultiPV value 3\nposition startpos\n"
               "go depth 4 searchmoves a2a3 b1c3 g1f3 h2h4\n")
        m, _ = e.wait_for(BESTMOVE)
        lines = re.findall(r"^info depth (\d+) .*?multipv (\d+) ", e.text()[start:], re.M)
        check([r for d, r in lines if d == "4"] == ["1", "2", "3"], "depth 4 lines %r" % lines)
        check(m.group(1) in ("a2a3", "b1c3", "g1f3", "h2h4"), "bestmove %s" % m.group(1))
        quit_cleanly(e)
    finally:
        e.close()


def positions(count, seed=13):
    """Positions reached by random legal moves from the perft suite's."""
    fens = []
    with open(os.path.join(HERE, "..", "data", "standard.epd")) as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                fens.append(line.split(";")[0].strip())
    rng = random.Random(seed)
    out = []
    while len(out) < count:
        fen = fens[len(out) % len(fens)]
        board, moves = match.Board(fen), []
        for _ in range(rng.randrange(0, 30)):
            legal = board.legal_moves()
            if not legal:
                break
            m = rng.choice(legal)
            board = board.play(m)
            moves.append(match.uci_text(m))
        out.append((fen, moves, {match.uci_text(m) for m in board.legal_moves()}))
    return out


def test_bestmove_legal_in_many_positions(path):
    e = Engine(path)
    try:
        e.send("setoption name Threads value 4\n")
        limits = ["go depth 3", "go movetime 15", "go nodes 4000", "go wtime 300 btime 300"]
        for i, (fen, moves, legal) in enumerate(positions(300)):
            line = "position fen %s" % fen + (" moves " + " ".join(moves) if moves else "")
            e.send(line + "\n" + limits[i % len(limits)] + "\n")
            m, _ = e.wait_for(BESTMOVE)
            want = legal or {"(none)"}
            check(m.group(1) in want, "bestmove %s after %s" % (m.group(1), line))
        quit_cleanly(e)
    finally:
        e.close()


if __name__ == "__main__":
    harness.configure(sys.argv[2])
    tests = [test_depth_and_movetime, test_infinite_isready_stop_and_thread_count,
             test_quit_during_search, test_options_during_search_apply_after_it,
             test_ponder_multipv_and_searchmoves_with_helpers,
             test_bestmove_legal_in_many_positions]
    sys.exit(harness.run_both_searches(sys.argv[1], tests, tests))
