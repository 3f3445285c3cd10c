#!/usr/bin/env python3
"""UCI dialect over pipes: identification, the basic exchange, the failure reports,
several commands in one write and a very long position line.

Usage: test_uci_protocol.py ENGINE_PATH BUILD_DIR"""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import harness  # noqa: E402
from harness import BESTMOVE, FIRST_PROMPT, MOVE, UCI_BLOCK, Engine, check, side_of  # noqa: E402

def test_identification_block(path):
    e = Engine(path, uci=False)
    try:
        e.wait_for(FIRST_PROMPT)
        e.send("uci\n")
        e.wait_for("uciok\n")
        check(e.text().endswith(FIRST_PROMPT + UCI_BLOCK),
              "uci block differs:\n%r" % e.text()[-700:])
        # options stored out of their announced range, announced as stored; the Hash
        # line keeps its fixed default
        e.send("setoption name KingSafetyCare1 value 120\n"
               "setoption name KingSafetyUpperLimit value 5000\n"
               "setoption name Hash value 64\n"
               "ucinewgame\ndebug on\nisready\n")
        check(e.sync() == "", "setoption and ignored commands printed: %r" % e.since_mark())
        e.send("uci\n")
        e.wait_for("uciok\n")
        want = (UCI_BLOCK.replace("KingSafetyCare1 type spin default 90",
                                  "KingSafetyCare1 type spin default 120")
                .replace("default 200 min 0 max 1500", "default 5000 min 0 max 1500"))
        check(e.text().endswith("readyok\n" + want), "second uci block:\n%r" % e.text()[-700:])
        e.send("quit\n")
        check(e.finish() == 0, "exit code")
    finally:
        e.close()


def test_overview_exchange(path):
    # The usual exchange with a smaller clock: Black to move; 40 s of sudden death give an
    # optimum of about 0.66 s and a maximum of about 2 s, and a depth that would not end
    # inside the maximum is not started, so the search may end after a quarter of it.
    e = Engine(path)
    try:
        e.send("isready\n")
        e.wait_for("readyok\n")
        e.send("position startpos moves e2e4\n")
        sent = e.send("go wtime 40000 btime 40000\n")
        m, arrived = e.wait_for(BESTMOVE, 15)
        out = e.text()[e.text().index("readyok\n") + 8:]
        check(MOVE.match(m.group(1)) and side_of(m.group(1)) == "b",
              "bestmove %s is no move of Black" % m.group(1))
        check(0.25 <= arrived - sent <= 8 * harness.SLOW, "clock search took %.2fs" % (arrived - sent))
        depths = [int(d) for d in re.findall(r"^info depth (\d+) ", out, re.M)]
        check(depths[:3] == [1, 2, 3], "info depth lines %s" % depths)
        # a failed attempt repeats its depth
        check(sorted(set(depths)) == list(range(1, max(depths) + 1)) and depths == sorted(depths),
              "depths not 1, 2, 3...: %s" % depths)
        info = re.compile(r"info depth \d+ seldepth \d+ score cp -?\d+( lowerbound)? time \d+ "
                          r"nodes \d+ nps \d+ hashfull \d+ pv ([a-h][1-8][a-h][1-8][nbrq]? )+\n$")
        final = re.compile(r"info depth \d+ seldepth \d+ time \d+ nodes \d+ nps \d+ hashfull \d+\n$")
        currmove = re.compile(r"info currmove [a-h][1-8][a-h][1-8][nbrq]? currmovenumber \d+ "
                              r"depth (\d+) seldepth \d+ nps \d+\n$")
        for line in out.splitlines(True)[:-1]:
            c = currmove.match(line)
            check(info.match(line) or (c and int(c.group(1)) >= 3) or final.match(line),
                  "stray line %r" % line)
        check(out.endswith(m.group(0)), "bestmove is not the last line")
        e.send("quit\n")
        check(e.finish() == 0, "exit code")
        check(e.text().endswith(m.group(0)), "output after bestmove")
        log = e.transcript()
        check(">>position startpos moves e2e4\n" in log and
              log.endswith(m.group(0) + ">>quit\n--- normal process shutdown ---"),
              "transcript end %r" % log[-200:])
    finally:
        e.close()


def test_failure_reports(path):
    e = Engine(path)
    try:
        report = r"info string error in uci\(\d+\): "
        e.send("position nowhere\nisready\n")
        check(re.fullmatch(report + "erroneous position statement!\n", e.sync()),
              "unknown position kind")
        e.send("position startpos moves e2e4 e2e4\nisready\n")
        out = e.sync()
        check(re.search(report + "erroneous move in 'position' command: move 2 'e2e4', it and the "
                                 "moves after it are not played\n$", out) and
              all(l.startswith("info string ") for l in out.splitlines()), "refused move: %r" % out)
        e.send("go depth 1\n")
        m, _ = e.wait_for(BESTMOVE)
        check(side_of(m.group(1)) == "b", "Black still to move after the refused move")
        e.send("position fen 8/8/8/8 w - - 0 1\nisready\n")
        out = e.sync()
        check(re.fullmatch(r"(info string error in \w+\(\d+\): .*\n)+", out),
              "malformed FEN gives reports only: %r" % out)
        for value in ("0", "-3", "abc"):
            e.send("setoption name Hash value %s\nisready\n" % value)
            check(re.fullmatch(r"(info string error in \w+\(\d+\): .*\n)+", e.sync()),
                  "Hash value %s not refused" % value)
        e.send("setoption name KingSafetyCare2 value 999\nfoo bar\nisready\n")
        check(e.sync() == "", "out of range option or unknown line printed something")
        e.send("position startpos\ngo depth 2\n")  # the engine still plays after all that
        m, _ = e.wait_for(BESTMOVE)
        check(side_of(m.group(1)) == "w", "bestmove %s" % m.group(1))
        e.send("quit\n")
        check(e.finish() == 0, "exit code")
    finally:
        e.close()


def test_commands_in_one_write(path):
    e = Engine(path, uci=False)
    try:
        e.wait_for(FIRST_PROMPT)
        e.send("uci\nisready\nposition startpos moves e2e4 e7e5\ngo depth 2\nisready\nquit\n")
        check(e.finish() == 0, "exit code")
        out = e.text()
        check(out.count("uciok\n") == 1 and out.count("readyok\n") == 2, "replies: %r" % out)
        best = BESTMOVE.findall(out)
        check(len(best) == 1 and side_of(best[0]) == "w", "bestmove %s" % best)
        check(re.search(r"info depth 2 .*\n(.*\n)*bestmove", out), "no depth 2 before bestmove")
        check(out.index("readyok\n") < out.index("info depth 1 "), "first isready answered late")
    finally:
        e.close()


def test_long_position_line(path):
    # 1000 plies of knight moves out and back, then e2e4: a line of about 5 KB.
    moves = " ".join(["g1f3 g8f6 f3g1 f6g8"] * 250 + ["e2e4"])
    line = "position startpos moves " + moves + "\n"
    check(len(line) > 5000, "line too short")
    e = Engine(path)
    try:
        e.send(line + "isready\n")
        check(e.sync() == "", "reports for the long line: %r" % e.since_mark()[:500])
        e.send("go depth 2\n")
        m, _ = e.wait_for(BESTMOVE)
        check(side_of(m.group(1)) == "b", "bestmove %s: not every move was made" % m.group(1))
        e.send("quit\n")
        check(e.finish() == 0, "exit code")
    finally:
        e.close()


if __name__ == "__main__":
    harness.configure(sys.argv[2])
    sys.exit(harness.run([test_identification_block, test_overview_exchange, test_failure_reports,
                          test_commands_in_one_write, test_long_position_line], sys.argv[1]))
