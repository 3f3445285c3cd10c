#!/usr/bin/env python3
"""UCI_ShowWDL, the strength limit and the console's mate display, over pipes.

WDL: off, no line has it; on, every info line with a score carries "wdl W D L" summing to
1000, mates give 1000 0 0 and 0 0 1000, in both searches and with several lines. Strength:
a level never drops a queen, searches few nodes, varies its moves, reports the lines asked
for; the console's .r sets it and refuses what it cannot take. Mate display: the engine's
side mated reads "-#N" with the mark on the mating move; mating, "#N" as before.

Usage: test_strength_wdl.py ENGINE_PATH BUILD_DIR"""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import harness  # noqa: E402
from harness import BESTMOVE, Engine, check  # noqa: E402

WHITE_MATES = "k7/8/1K6/8/8/8/8/7R w - - 0 1"  # h1h8 mates
BLACK_MATED = "k7/8/1K6/8/8/8/8/7R b - - 0 1"  # a8b8, then h1h8 mates
MATED_NOW = "8/8/8/8/8/2k5/1q6/K7 w - - 0 1"
FREE_QUEEN = "4k3/8/8/3q4/8/8/8/3RK3 w - - 0 1"  # d1d5 wins a queen, nothing else comes close
KQK = "4k3/8/8/8/8/8/8/3QK3 w - - 0 1"
WDL = re.compile(r" wdl (\d+) (\d+) (\d+)")


def search(e, setup, go):
    start = e.mark
    e.send("%s\n%s\n" % (setup, go))
    m, _ = e.wait_for(BESTMOVE)
    return e.text()[start:e.mark], m.group(1)


def wdl_of(line):
    m = WDL.search(line)
    check(m, "no wdl in %r" % line)
    w, d, l = map(int, m.groups())
    check(w + d + l == 1000 and min(w, d, l) >= 0, "wdl %s" % m.group(0))
    return w, d, l


def test_wdl(path):
    for selective in ("false", "true"):
        e = Engine(path)
        try:
            e.send("setoption name Selective value %s\n" % selective)
            out, _ = search(e, "position startpos", "go depth 4")
            check(" score " in out and " wdl " not in out, "wdl while off: %r" % out[-300:])
            e.send("setoption name UCI_ShowWDL value true\n")
            cases = [("position startpos", "go depth 4", None),
                     ("position fen " + KQK, "go depth 4", "win"),
                     ("position fen " + WHITE_MATES, "go depth 3", (1000, 0, 0)),
                     ("position fen " + BLACK_MATED, "go depth 3", (0, 0, 1000)),
                     ("position fen " + MATED_NOW, "go depth 3", (0, 0, 1000)),
                     ("setoption name MultiPV value 3\nposition startpos", "go depth 3", None)]
            for setup, go, want in cases:
                out, _ = search(e, setup, go)
                scored = [l for l in out.splitlines() if " score " in l]
                check(scored, "%s: no score line" % setup)
                for line in out.splitlines():
                    if " score " not in line:
                        check(" wdl " not in line, "wdl without a score: %r" % line)
                        continue
                    w, d, l = wdl_of(line)
                    if want == "win":
                        check(w > 500 and l < 50, "%s: %r" % (setup, line))
                last = wdl_of(scored[-1])
                if isinstance(want, tuple):
                    check(last == want, "%s: %r" % (setup, scored[-1]))
                if "MultiPV" in setup:
                    check(any("multipv 3 " in l and WDL.search(l) for l in scored), "multipv")
                    e.send("setoption name MultiPV value 1\n")
        finally:
            e.close()


def test_strength_levels(path):
    e = Engine(path)
    try:
        e.send("setoption name UCI_LimitStrength value true\nsetoption name UCI_Elo value 1000\n")
        moves = set()
        for _ in range(8):
            out, move = search(e, "position startpos", "go movetime 2000")
            moves.add(move)
            nodes = [int(n) for n in re.findall(r" nodes (\d+) ", out)]
            check(nodes and max(nodes) <= 1000, "level 1000 searched %s nodes" % nodes[-1:])
            check(" multipv " not in out, "lines reported that were not asked for: %r" % out)
        check(len(moves) >= 2, "the weakest level always plays %s" % moves)
        for elo in (1000, 1500, 1800):
            e.send("setoption name UCI_Elo value %d\n" % elo)
            for _ in range(4):
                _, move = search(e, "position fen " + FREE_QUEEN, "go wtime 10000 btime 10000")
                check(move == "d1d5", "level %d left the queen: %s" % (elo, move))
        # two lines asked for: two reported, whatever the level scores
        e.send("setoption name MultiPV value 2\n")
        out, _ = search(e, "position startpos", "go depth 3")
        ranks = set(re.findall(r" multipv (\d+) ", out))
        check(ranks == {"1", "2"}, "lines reported: %s" % ranks)
        # the highest level is the full strength: the depth asked for is reached
        e.send("setoption name MultiPV value 1\nsetoption name UCI_Elo value 2000\n")
        out, _ = search(e, "position startpos", "go depth 9")
        check(re.search(r"^info depth 9 .* score ", out, re.M), "2000 did not reach depth 9")
        # an analysis keeps the full strength
        e.send("setoption name UCI_Elo value 1000\nposition startpos\ngo infinite\n")
        e.wait_for("info depth 6 ")
        e.send("stop\n")
        e.wait_for(BESTMOVE)
    finally:
        e.close()


def console(path, lines):
    e = Engine(path, uci=False)
    try:
        e.send("".join(l + "\n" for l in lines) + ".q\n")
        check(e.finish() == 0, "exit code")
        return e.text()
    finally:
        e.close()


def test_console_strength_command(path):
    out = console(path, [".r 1500", ".?", ".r 999", ".r abc", ".r", ".r off", ".?", ".r 1000",
                         "e4"])
    check("Strength: 1500" in out and "Strength: full" in out, "no answer: %r" % out[-500:])
    refusals = re.findall(r"Error in console\(\d+\): Strength '(.*)' refused: \.r 1000 to 2000, "
                          r"or \.r off \(now 1500\)\.", out)
    check(refusals == ["999", "abc", ""], "refusals: %s" % refusals)
    helps = re.findall(r"\.r ELO / \.r off .*\n.*\(now (\w+)\)", out)
    check(helps == ["1500", "off"], "help: %s" % helps)
    check("|--> My move: " in out, "no reply at level 1000")


def test_console_mate_display(path):
    for mode in ([], [".s"]):
        # the engine (Black) is mated: the mark on White's mate, the score -#1
        out = console(path, mode + [".f k7/8/2K5/8/8/8/8/7R w - - 0 1", "Kb6"])
        lines = re.findall(r"^->.*$", out, re.M)
        mates = [l for l in lines if "h1-h8" in l]
        check(mates and all(re.fullmatch(r"->  1\.\.\.\S*a8-b8  2\.\S*h1-h8# -> -#1", l)
                            for l in mates), "mated: %s" % lines)
        check("a8-b8#" not in out and " -> #" not in out, "mated: %s" % lines)
        check(re.search(r"Score: -#1 +\| Best move", out), "mated: summary")
        # the engine (White) mates: "#1" with the mark on its move, as before
        out = console(path, mode + [".f k7/8/1K6/8/8/8/8/7R b - - 0 1", "Kb8"])
        lines = re.findall(r"^->.*$", out, re.M)
        check(any(re.fullmatch(r"->  2\.\S*h1-h8# -> #1", l) for l in lines), "mates: %s" % lines)
        check(re.search(r"Score: #1 +\| Best move", out) and "-#" not in out, "mates: summary")


if __name__ == "__main__":
    harness.configure(sys.argv[2])
    sys.exit(harness.run([test_wdl, test_strength_levels, test_console_strength_command,
                      test_console_mate_display], sys.argv[1]))
