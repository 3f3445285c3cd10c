#!/usr/bin/env python3
"""UCI as analysis GUIs and match tools read it: bound marks, mate scores, pondering,
"bestmove ... ponder", searchmoves, MultiPV, every go limit together, go mate, the last
info line of a stopped search, and the bad input of these features. The tests that do not
depend on the full-width search's windows run again with the selective search.

Usage: test_uci_analysis.py ENGINE_PATH BUILD_DIR"""
import os
import re
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
import harness  # noqa: E402
from harness import check, quiet_for, quit_cleanly  # noqa: E402
from match import Board, uci_text  # noqa: E402  (the match tool's own rules of play)

BEST_PONDER = re.compile(r"bestmove (\S+)(?: ponder (\S+))?\n")
DEPTH_LINE = re.compile(r"^info depth (\d+) seldepth \d+ (?:multipv (\d+) )?score (cp|mate) (-?\d+)"
                        r"( lowerbound)? time \d+ nodes \d+ nps \d+ hashfull (\d+) pv ((?:\S+ )*)$",
                        re.M)
STOPPED_LINE = re.compile(r"^info depth \d+ seldepth \d+ time \d+ nodes (\d+) nps \d+ "
                          r"hashfull \d+\n(?=bestmove)", re.M)
REPORT = r"info string error in uci\(\d+\): [^\n]*\n"
WON = "4k3/8/8/8/8/8/PPPPPPPP/RNBQKBNR w KQ - 0 1"  # its windows fail high and low
MATE_IN_TWO = "k7/8/2K5/8/8/8/8/7R w - - 0 1"
# Nxb5 wins most, then Nxd5; Nxe4 loses the knight to Qb1+.
THREE_CAPTURES = "6k1/8/8/1q1r4/4b3/2N5/8/6K1 w - - 0 1"
FEW_MOVES = "k7/8/8/8/8/7P/r7/7K w - - 0 1"  # Kg1 and h4, nothing else
Engine = harness.search_engine  # with the search that run_both_searches chose


def search(e, setup, go, timeout=10):
    """Sends setup and go; returns (output up to and with bestmove, bestmove match)."""
    start = e.mark
    e.send("%s\n%s\n" % (setup, go))
    m, _ = e.wait_for(BEST_PONDER, timeout)
    return e.text()[start:e.mark], m


def depth_lines(out):
    return [(int(d), int(k or 1), kind, int(n), bool(lb), pv.split())
            for d, k, kind, n, lb, _, pv in DEPTH_LINE.findall(out)]


def legal_line(fen, moves):
    board = Board(fen)
    for text in moves:
        move = next((m for m in board.legal_moves() if uci_text(m) == text), None)
        if move is None:
            return False
        board = board.play(move)
    return True


# ---------------------------------------------------------------------------------------

def test_bound_marks(path):
    # The root's lower edge is the best score so far: a score below the window is exact,
    # one equal to its top a lower bound. The windows are rebuilt from the exact scores.
    e = Engine(path)
    try:
        out, _ = search(e, "position fen " + WON, "go depth 7", 30)
        alpha, beta, last_depth = -32767, 32767, 0
        fail_high = fail_low = 0
        for depth, _, kind, score, marked, pv in depth_lines(out):
            check(kind == "cp", "a won position is no mate yet: %s" % score)
            if depth != last_depth:
                failures, last_depth = 0, depth
            check(marked == (score == beta), "depth %d score %d in (%d, %d): mark %s"
                  % (depth, score, alpha, beta, marked))
            check(pv, "no line at depth %d" % depth)
            if alpha < score < beta:
                alpha, beta = score - 15, score + 15
                continue
            fail_high += marked and score == 50
            fail_low += score <= alpha
            failures += 1
            alpha, beta = (-50, 50) if failures == 1 else (-32767, 32767)
        check(fail_high and fail_low, "no fail-high (%d) or fail-low (%d) attempt seen"
              % (fail_high, fail_low))
        check(depth_lines(out)[-1][0] == 7 and not depth_lines(out)[-1][4],
              "the search ends on an exact depth 7")
        quit_cleanly(e)
    finally:
        e.close()


def test_selective_bound_marks(path):
    # A fail-high of the selective search's aspiration window is reported as a lower bound
    # with its line; the same depth then ends on an exact line.
    e = Engine(path)
    try:
        out, _ = search(e, "position fen " + WON, "go depth 12", 30)
        lines = depth_lines(out)
        check(any(l[4] for l in lines), "no lower bound reported")
        for i, (depth, _, kind, score, marked, pv) in enumerate(lines):
            check(pv and legal_line(WON, pv), "depth %d: line %s" % (depth, pv))
            last_of_depth = i + 1 == len(lines) or lines[i + 1][0] != depth
            check(not (marked and last_of_depth), "depth %d ends on a bound" % depth)
        check(lines[-1][0] == 12, "the search ends on depth 12")
        quit_cleanly(e)
    finally:
        e.close()


def test_mate_scores(path):
    cases = [("k7/8/1K6/8/8/8/8/7R w - - 0 1", 1), ("7r/8/8/8/8/1k6/8/K7 b - - 0 1", 1),
             ("k7/8/1K6/8/8/8/8/7R b - - 0 1", -1), (MATE_IN_TWO, 2),
             ("7r/8/8/8/8/2k5/8/K7 b - - 0 1", 2), ("k7/8/2K5/8/8/8/8/7R b - - 0 1", -2),
             ("7r/8/8/8/8/2k5/8/K7 w - - 0 1", -2), ("7k/8/8/8/8/8/1R6/1R4K1 w - - 0 1", 3),
             ("1r4k1/1r6/8/8/8/8/8/7K b - - 0 1", 3)]
    # The selective search prunes quiet moves of a side far ahead: the shortest mates need
    # more depth to be proven.
    depth = 14 if harness.SELECTIVE else 7
    e = Engine(path)
    try:
        for fen, moves in cases:
            out, _ = search(e, "setoption name Clear Hash\nposition fen " + fen, "go depth %d" % depth)
            lines = depth_lines(out)
            check(lines[-1][2:4] == ("mate", moves), "%s: last score %s %d, not mate %d"
                  % (fen, lines[-1][2], lines[-1][3], moves))
            for _, _, kind, score, _, _ in lines:
                check(kind == "mate" or abs(score) < 30000, "%s: mate as cp %d" % (fen, score))
            check(legal_line(fen, lines[-1][5]), "%s: line %s" % (fen, lines[-1][5]))
        quit_cleanly(e)
    finally:
        e.close()


def test_bestmove_names_the_reply_of_its_line(path):
    e = Engine(path)
    try:
        for fen in ("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", MATE_IN_TWO):
            out, m = search(e, "position fen " + fen, "go depth 5")
            pv = depth_lines(out)[-1][5]
            check(m.group(1) == pv[0] and m.group(2) == pv[1],
                  "%s: %r after the line %s" % (fen, m.group(0), pv))
        # a mate in one has no reply to ponder on
        _, m = search(e, "position fen k7/8/1K6/8/8/8/8/7R w - - 0 1", "go depth 3")
        check(m.group(0) == "bestmove h1h8\n", "mate in one: %r" % m.group(0))
        quit_cleanly(e)
    finally:
        e.close()


def test_ponder(path):
    e = Engine(path)
    try:
        # 3 s of sudden death give an optimum of about 50 ms and a maximum of about 150 ms,
        # counted from the ponderhit; the depth running at the hit may end at once and no
        # deeper one fits, so only the upper bound is timed here (that the limits count
        # from the hit is tested on a fake clock in test_timeman.cpp).
        e.send("position startpos moves e2e4\ngo ponder wtime 3000 btime 3000\n")
        quiet_for(e, 1.0)
        sent = e.send("ponderhit\n")
        m, arrived = e.wait_for(BEST_PONDER)
        check(arrived - sent < 0.6 * harness.SLOW,
              "ponderhit answered after %.3fs" % (arrived - sent))
        check(m.group(1)[1] in "78", "bestmove %s is no move of Black" % m.group(1))
        # stop answers at once
        e.send("position startpos\ngo ponder wtime 3000 btime 3000 movestogo 1\n")
        quiet_for(e, 0.5)
        sent = e.send("stop\n")
        _, arrived = e.wait_for(BEST_PONDER)
        check(arrived - sent < 0.3 * harness.SLOW, "stop answered after %.2fs" % (arrived - sent))
        # a ponder search that has ended by itself (a mate) still waits for the ponderhit
        e.send("position fen k7/8/1K6/8/8/8/8/7R w - - 0 1\ngo ponder wtime 3000 btime 3000\n")
        e.wait_for("score mate 1 ")
        quiet_for(e, 0.3)
        e.send("isready\nponderhit\n")
        m, _ = e.wait_for(BEST_PONDER)
        check(e.text()[:e.mark].endswith("readyok\nbestmove h1h8\n"), "%r" % e.text()[-100:])
        check(e.text().count("bestmove") == 3, "one bestmove per go")
        quit_cleanly(e)
    finally:
        e.close()


def test_searchmoves(path):
    e = Engine(path)
    try:
        out, m = search(e, "position startpos", "go depth 4 searchmoves a2a3 h2h4")
        check(m.group(1) in ("a2a3", "h2h4"), "bestmove %s" % m.group(1))
        check({l[5][0] for l in depth_lines(out)} <= {"a2a3", "h2h4"}, "lines %s" % out)
        current = set(re.findall(r"currmove (\S+)", out))
        check(current and current <= {"a2a3", "h2h4"}, "current moves %s" % current)
        # an illegal or unknown move is left out in one line
        out, m = search(e, "position startpos", "go depth 2 searchmoves a2a5 b1c3 zz")
        check(re.match(r"info string error in uci\(\d+\): searchmoves: 'a2a5' 'zz' not legal "
                       r"here, left out\ninfo depth 1 ", out) and m.group(1) == "b1c3",
              "partly illegal: %r" % out[:300])
        quit_cleanly(e)
    finally:
        e.close()


def test_multipv(path):
    e = Engine(path)
    try:
        e.send("setoption name MultiPV value 3\n")
        out, m = search(e, "position fen " + THREE_CAPTURES, "go depth 4")
        lines = depth_lines(out)
        check([l[:2] for l in lines] == [(d, k) for d in (1, 2, 3, 4) for k in (1, 2, 3)],
              "depth and multipv fields: %s" % [l[:2] for l in lines])
        for d in (1, 2, 3, 4):
            group = [l for l in lines if l[0] == d]
            scores = [l[3] for l in group]
            check(scores == sorted(scores, reverse=True), "depth %d scores %s" % (d, scores))
            check(len({l[5][0] for l in group}) == 3, "depth %d: three different moves" % d)
            for l in group:
                check(not l[4] and legal_line(THREE_CAPTURES, l[5]), "line %s" % (l,))
        check([l[5][0] for l in lines[-3:]] == ["c3b5", "c3d5", "c3e4"],
              "best three: %s" % [l[5][0] for l in lines[-3:]])
        check(m.group(1) == "c3b5", "bestmove %s" % m.group(1))
        e.send("setoption name MultiPV value 1\n")
        out, _ = search(e, "position fen " + THREE_CAPTURES, "go depth 2")
        check("multipv" not in out, "MultiPV 1 reports as before: %r" % out)
        quit_cleanly(e)
    finally:
        e.close()


def test_all_limits_of_a_go_line(path):
    e = Engine(path)
    try:
        cases = [  # go line, last depth (None: any), the time it may take at most
            ("go wtime 30000 btime 30000 depth 4", 4, 2.0),
            ("go depth 3 nodes 100000000 movetime 20000", 3, 2.0),
            ("go nodes 30000 depth 60 movetime 20000", None, 2.0),
            ("go movetime 300 depth 60 nodes 2000000000", None, 1.2),
            ("go mate 1", 2, 2.0),  # no mate: two plies, then the answer
        ]
        for go, depth, most in cases:
            sent = time.monotonic()
            out, m = search(e, "position startpos", go)
            took = time.monotonic() - sent
            check(took < most * harness.SLOW, "%s took %.2fs" % (go, took))
            lines = depth_lines(out)
            if depth:
                check(lines[-1][0] == depth and max(l[0] for l in lines) == depth,
                      "%s: depths %s" % (go, [l[0] for l in lines]))
        # the node and time limits ended the search inside a depth: its last line says so
        out, _ = search(e, "position startpos", "go nodes 30000 depth 60")
        stopped = STOPPED_LINE.findall(out)
        check(len(stopped) == 1 and 30000 <= int(stopped[0]) < 31000, "nodes: %r" % out[-300:])
        sent = time.monotonic()
        out, m = search(e, "position fen " + MATE_IN_TWO, "go mate 2 wtime 100000 btime 100000")
        check(time.monotonic() - sent < 1.0 * harness.SLOW and m.group(1) == "c6b6" and
              depth_lines(out)[-1][2:4] == ("mate", 2), "go mate 2: %r" % out[-300:])
        quit_cleanly(e)
    finally:
        e.close()


def test_search_stopped_inside_a_depth_reports_how_far_it_came(path):
    e = Engine(path)
    try:
        e.send("position startpos\ngo infinite\n")
        e.wait_for("info depth 4 ")
        e.send("stop\n")
        e.wait_for(BEST_PONDER)
        out = e.text()
        check(STOPPED_LINE.search(out), "no last line before bestmove: %r" % out[-300:])
        # stopped after a bound (the won position's depth 5 fails high twice): the last
        # exact line comes again, so that no GUI takes the bound for the value
        out, _ = search(e, "position fen " + WON, "go nodes 3000")
        lines = out.splitlines(True)
        check("lowerbound" in lines[-4] and lines[-3] == [l for l in lines[:-4]
                                                          if " pv " in l and "bound" not in l][-1]
              and STOPPED_LINE.match("".join(lines[-2:])), "the last lines: %r" % lines[-6:])
        quit_cleanly(e)
    finally:
        e.close()


def test_bad_input(path):
    e = Engine(path)
    try:
        def one_report(lines, what):
            e.send(lines + "\nisready\n")
            out = e.sync()
            check(re.fullmatch(REPORT, out), "%s: %r" % (what, out))
            check(out.count("\n") == 1, "%s: more than one line" % what)

        one_report("ponderhit", "ponderhit without a search")
        e.send("setoption name MultiPV value 3\n")
        for value in ("0", "100000", "12x", ""):
            one_report("setoption name MultiPV value " + value, "MultiPV %r" % value)
        e.send("uci\n")
        e.wait_for("uciok\n")
        check("option name MultiPV type spin default 3 min 1 max 64\n" in e.text(),
              "the refused values changed MultiPV")
        one_report("setoption name Ponder value maybe", "Ponder maybe")
        e.send("setoption name Ponder value true\nsetoption name MultiPV value 1\nuci\n")
        e.wait_for("uciok\n")
        block = e.text()[e.text().rfind("id name"):]
        check("option name Ponder type check default true\n" in block and
              "option name MultiPV type spin default 1 min 1 max 64\n" in block,
              "options not stored")
        for go in ("go depth 2 searchmoves", "go depth 2 searchmoves foo e2e9"):
            out, m = search(e, "position startpos", go)
            check(re.match(REPORT + r"info depth 1 ", out) and m.group(1)[1] in "12",
                  "%s: %r" % (go, out[:200]))
        # more lines than moves: the moves there are
        e.send("setoption name MultiPV value 5\n")
        out, m = search(e, "position fen " + FEW_MOVES, "go depth 3")
        check(re.match(REPORT + r"info depth 1 ", out), "MultiPV above the moves: %r" % out[:200])
        check([l[:2] for l in depth_lines(out)] == [(d, k) for d in (1, 2, 3) for k in (1, 2)],
              "lines: %s" % depth_lines(out))
        e.send("setoption name MultiPV value 1\n")
        # a ponder search without a clock says so and then runs until stop
        e.send("position startpos moves e2e4\ngo ponder\n")
        e.wait_for(re.compile(REPORT + "info depth 1 "))
        e.send("ponderhit\n")
        quiet_for(e, 0.5)
        e.send("stop\n")
        m, _ = e.wait_for(BEST_PONDER)
        check(m.group(1)[1] in "78", "the position was lost: %s" % m.group(1))
        quit_cleanly(e)
    finally:
        e.close()


if __name__ == "__main__":
    harness.configure(sys.argv[2])
    both = [test_mate_scores, test_bestmove_names_the_reply_of_its_line, test_ponder,
            test_searchmoves, test_multipv, test_all_limits_of_a_go_line,
            test_search_stopped_inside_a_depth_reports_how_far_it_came, test_bad_input]
    sys.exit(harness.run_both_searches(sys.argv[1], [test_bound_marks] + both,
                                       [test_selective_bound_marks] + both))
