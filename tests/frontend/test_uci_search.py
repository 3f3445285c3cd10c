#!/usr/bin/env python3
"""UCI commands that meet a running search: isready, setoption, stop, quit, deferred
position and go, the end of input, the clocks and a side without a legal move. Each test
runs with the full-width search and again with the selective one.

Usage: test_uci_search.py ENGINE_PATH BUILD_DIR"""
import os
import re
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import harness  # noqa: E402
from harness import BESTMOVE, check, quiet_for, quit_cleanly, side_of  # noqa: E402

MATE_IN_ONE = "k7/8/1K6/8/8/8/8/7R w - - 0 1"  # Rh8 mates
MATED = "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3"
STALEMATE = "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"
Engine = harness.search_engine  # with the search that run_both_searches chose


def test_isready_setoption_stop_during_infinite(path):
    e = Engine(path)
    try:
        e.send("position startpos\ngo infinite\n")
        e.wait_for("info depth 2 ")
        sent = e.send("isready\n")
        _, arrived = e.wait_for("readyok\n")
        check(arrived - sent < 0.5 * harness.SLOW, "readyok after %.3fs" % (arrived - sent))
        e.send("setoption name Hash value 16\nsetoption name Clear Hash\nisready\n")
        e.wait_for("readyok\n")
        quiet_for(e, 0.3)
        sent = e.send("stop\n")
        m, arrived = e.wait_for(BESTMOVE)
        check(arrived - sent < 0.5 * harness.SLOW, "bestmove after %.3fs" % (arrived - sent))
        check(side_of(m.group(1)) == "w", "bestmove %s" % m.group(1))
        quiet_for(e, 0.2, "info")  # the search is over
        quit_cleanly(e)
        check(e.text().count("bestmove") == 1, "bestmove count")
        log = e.transcript()
        check(">>isready(interrupted)\n" in log and ">>stop(interrupted)\n" in log,
              "transcript lacks the lines read during the search")
    finally:
        e.close()


def test_search_ended_by_itself_waits_for_stop(path):
    # A mate ends the depth loop at once; "go infinite" and a bare "go" still wait.
    e = Engine(path)
    try:
        for go in ("go infinite", "go"):
            e.send("position fen %s\n%s\n" % (MATE_IN_ONE, go))
            e.wait_for("info depth ")
            quiet_for(e, 0.3)
            e.send("isready\nsetoption name KingSafetyCare1 value 100\nisready\n")
            e.wait_for("readyok\nreadyok\n")
            quiet_for(e, 0.1)
            e.send("stop\n")
            m, _ = e.wait_for(BESTMOVE)
            check(m.group(1) == "h1h8", "%s: bestmove %s" % (go, m.group(1)))
        e.send("position startpos\ngo\n")  # a bare go from the start runs until "stop"
        quiet_for(e, 0.3)
        e.send("stop\n")
        m, _ = e.wait_for(BESTMOVE)
        check(side_of(m.group(1)) == "w", "bestmove %s" % m.group(1))
        quit_cleanly(e)
    finally:
        e.close()


def test_quit_during_search(path):
    e = Engine(path)
    try:
        e.send("go infinite\n")
        e.wait_for("info depth 1 ")
        sent = e.send("quit\n")
        code = e.finish()
        ended = time.monotonic()
        check(code == 0, "exit code %s" % code)
        check(BESTMOVE.search(e.text()) and e.text().endswith("\n") and
              e.text().rstrip("\n").rsplit("\n", 1)[-1].startswith("bestmove "),
              "bestmove is not the last output: %r" % e.text()[-200:])
        check(ended - sent < 1.0 * harness.SLOW, "quit took %.3fs" % (ended - sent))
    finally:
        e.close()


def test_end_of_input_during_search(path):
    e = Engine(path)
    try:
        e.send("go infinite\n")
        e.wait_for("info depth 1 ")
        e.proc.stdin.close()
        check(e.finish() == 0, "exit code")
        check(len(BESTMOVE.findall(e.text())) == 1, "bestmove count")
        check(e.transcript().endswith("--- normal process shutdown ---"), "transcript end")
    finally:
        e.close()


def test_position_and_go_deferred(path):
    e = Engine(path)
    try:
        e.send("position startpos\ngo infinite\n")
        e.wait_for("info depth 2 ")
        e.send("position startpos moves e2e4\n")  # ends the search, runs after bestmove
        m, _ = e.wait_for(BESTMOVE)
        check(side_of(m.group(1)) == "w", "first search answers for White: %s" % m.group(1))
        quiet_for(e, 0.2, "info")
        e.send("go depth 1\n")
        m, _ = e.wait_for(BESTMOVE)
        check(side_of(m.group(1)) == "b", "position was not replayed: %s" % m.group(1))
        e.send("go infinite\n")
        e.wait_for("info depth 1 ")
        e.send("go depth 3\n")  # ends the infinite search, then searches to depth 3
        e.wait_for(BESTMOVE)
        start = e.mark
        m, _ = e.wait_for(BESTMOVE)
        replay = e.text()[start:]
        check("info depth 3 " in replay and "info depth 4 " not in replay,
              "replayed go: %r" % replay[-300:])
        check(side_of(m.group(1)) == "b", "bestmove %s" % m.group(1))
        quit_cleanly(e)
    finally:
        e.close()


def test_clocks(path):
    e = Engine(path)
    try:
        # the side to move's clock counts: the wrong one would give five seconds
        for moves, go in (("", "go wtime 400 btime 200000"),
                          (" moves e2e4", "go btime 400 wtime 200000 winc 0 binc 0"),
                          ("", "go movestogo 30 wtime 2000 btime 2000 winc 10"),
                          ("", "go winc 0 btime 300 wtime 300")):
            e.send("position startpos%s\n" % moves)
            sent = e.send(go + "\n")
            start = e.mark
            m, arrived = e.wait_for(BESTMOVE, 15)
            check(arrived - sent < 2.5, "%s: %.2fs" % (go, arrived - sent))
            check("info depth 1 " in e.text()[start:], "%s: no search" % go)
            check(side_of(m.group(1)) == ("b" if moves else "w"), "bestmove %s" % m.group(1))
        quit_cleanly(e)
    finally:
        e.close()


def test_no_legal_move(path):
    e = Engine(path)
    try:
        mate0 = "info depth 0 score mate 0\n"
        for fen, go, want in ((MATED, "go depth 3", mate0), (MATED, "go movetime 50", mate0),
                              (STALEMATE, "go wtime 1000 btime 1000", "")):
            e.send("position fen %s\n%s\nisready\n" % (fen, go))
            out = e.sync()
            check(out == want + "bestmove (none)\n", "%s / %s: %r" % (fen, go, out))
        e.send("position fen %s\ngo infinite\n" % MATED)
        quiet_for(e, 0.3)
        e.send("stop\nisready\n")
        check(e.sync() == mate0 + "bestmove (none)\n", "infinite: %r" % e.since_mark())
        quit_cleanly(e)
    finally:
        e.close()


def depth_nodes(e, go, depth, after=None):
    """Nodes of the "info depth" line of depth in a fresh game's search; after runs once
    the search has printed depth 3."""
    e.send("setoption name Clear Hash\nposition startpos\n%s\n" % go)
    if after:
        e.wait_for("info depth 3 ")
        after(e)
    m, _ = e.wait_for(re.compile(r"info depth %d .* nodes (\d+) " % depth))
    return int(m.group(1))


def test_mode_change_applies_to_the_next_search(path):
    e = harness.Engine(path)
    try:
        full_width = depth_nodes(e, "go depth 6", 6)
        e.wait_for(BESTMOVE)
        during = depth_nodes(e, "go infinite", 6,
                             lambda e: e.send("setoption name Selective value true\n"))
        e.send("stop\n")
        e.wait_for(BESTMOVE)
        check(during == full_width, "the running search changed: %d, not %d nodes"
              % (during, full_width))
        selective = depth_nodes(e, "go depth 6", 6)
        e.wait_for(BESTMOVE)
        check(selective != full_width, "the next search is still the full-width one")
        e.send("setoption name Selective value false\n")
        check(depth_nodes(e, "go depth 6", 6) == full_width, "no way back")
        quit_cleanly(e)
    finally:
        e.close()


if __name__ == "__main__":
    harness.configure(sys.argv[2])
    tests = [test_isready_setoption_stop_during_infinite,
             test_search_ended_by_itself_waits_for_stop, test_quit_during_search,
             test_end_of_input_during_search, test_position_and_go_deferred, test_clocks,
             test_no_legal_move]
    sys.exit(harness.run_both_searches(
        sys.argv[1], tests + [test_mode_change_applies_to_the_next_search], tests))
