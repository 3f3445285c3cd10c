#!/usr/bin/env python3
"""The testers' words over pipes: "bench" (UCI and "vossik bench", the signature of
vossik-bench, never stopped by the input), "go perft N" (the standard positions' counts),
"d" (its FEN read back by "position fen"), "eval", the four refused during a search, and
their bad input: one report each, nothing held lost.

Usage: test_testers.py ENGINE_PATH BUILD_DIR"""
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import harness  # noqa: E402
from harness import BESTMOVE, UCI_BLOCK, Engine, check  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
EPD = os.path.join(HERE, "..", "data", "standard.epd")
REPORT = r"info string error in uci\(\d+\): "
SIGNATURE = re.compile(r"Nodes searched: (\d+)\nNodes/second: \d+\n")
BUILD = None


def standard_positions():
    """(fen, {depth: count}) of the reference file."""
    out = []
    with open(EPD) as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                fields = line.strip().split(";")
                counts = {int(w.split()[0][1:]): int(w.split()[1]) for w in fields[1:]}
                out.append((fields[0].strip(), counts))
    return out


def board_of(e, setup):
    """FEN and key that "d" shows after setup."""
    e.send(setup + "\nd\nisready\n")
    out = e.sync()
    m = re.search(r"\n\+---\+.*  a   b   c   d   e   f   g   h  \n\n(?:.*C H E C K.*\n)*"
                  r"Fen: (.+)\nKey: ([0-9A-F]{16})\n$", out, re.S)
    check(m, "d after %r: %r" % (setup, out[-600:]))
    return m.group(1), m.group(2)


def bench_nodes(args, stdin):
    with tempfile.TemporaryDirectory() as d:
        p = subprocess.run(args, stdin=stdin, stdout=subprocess.PIPE, cwd=d, timeout=120 * harness.SLOW)
        check(p.returncode == 0, "%s: exit %d" % (args, p.returncode))
        return p.stdout.decode("latin-1"), os.listdir(d)


def test_bench_signature_everywhere(path):
    tool = os.path.abspath(os.path.join(BUILD, "vossik-bench"))
    for depth, selective in ((3, []), (6, ["--selective"])):
        # a finished here-document: end of input at once, which must not stop the bench
        out, _ = bench_nodes([tool] + selective + [str(depth)], subprocess.DEVNULL)
        want = re.search(r"^Nodes: (\d+)$", out, re.M).group(1)
        r, w = os.pipe()  # an input that stays open, or one at its end
        out, files = bench_nodes([os.path.abspath(path), "bench"] + selective + [str(depth)],
                                 r if selective else subprocess.DEVNULL)
        os.close(r), os.close(w)
        m = SIGNATURE.search(out)
        check(m and out.endswith(m.group(0)), "vossik bench: last lines %r" % out[-200:])
        check(m.group(1) == want, "vossik bench %s %d: %s, vossik-bench %s" % (selective, depth,
                                                                                m.group(1), want))
        check(len(re.findall(r"^Position +\d+: +\d+ nodes", out, re.M)) == 39, "position lines")
        check(files == [], "vossik bench wrote %s" % files)
        e = Engine(path)
        try:
            # the engine's position, keys and table size stay; lines sent meanwhile wait
            before = board_of(e, "setoption name Hash value 64\nsetoption name MultiPV value 3\n"
                              "setoption name Selective value %s\nposition startpos moves e2e4"
                              % ("true" if selective else "false"))
            e.send("bench %d\nisready\n" % depth)
            out = e.sync()
            m = SIGNATURE.search(out)
            check(m and m.group(1) == want, "UCI bench %d: %r" % (depth, out[-300:]))
            check(board_of(e, "") == before, "the position changed in the bench")
            e.send("go depth 2\n")
            e.wait_for(BESTMOVE)
            check(e.text().count("multipv 3 ") >= 2, "MultiPV lost in the bench")
        finally:
            e.close()


def test_perft_of_the_standard_positions(path):
    e = Engine(path)
    try:
        for fen, counts in standard_positions():
            depth = max(d for d, n in counts.items() if n <= 200000)
            e.send("position fen %s\ngo perft %d\nisready\n" % (fen, depth))
            out = e.sync()
            m = re.fullmatch(r"((?:[a-h][1-8][a-h][1-8][nbrq]?: \d+\n)+)\nNodes searched: (\d+)\n",
                             out)
            check(m, "perft output: %r" % out[-300:])
            moves = re.findall(r": (\d+)\n", m.group(1))
            check(int(m.group(2)) == counts[depth] and sum(map(int, moves)) == counts[depth],
                  "%s perft %d: %s, want %d" % (fen, depth, m.group(2), counts[depth]))
            check(len(moves) == counts[1], "%s: %d root moves, want %d" % (fen, len(moves),
                                                                          counts[1]))
    finally:
        e.close()


def test_board_round_trip_and_key(path):
    e = Engine(path)
    try:
        for setup in ("position startpos",
                      "position startpos moves e2e4 c7c5 g1f3",
                      "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                      "position fen 4k3/8/8/8/8/8/4r3/4K3 w - - 3 40"):  # in check
            fen, key = board_of(e, setup)
            check(board_of(e, "position fen " + fen) == (fen, key), "round trip of %s" % fen)
        # the same placement reached by moves has the same key
        _, key = board_of(e, "position startpos")
        _, again = board_of(e, "position startpos moves g1f3 g8f6 f3g1 f6g8")
        check(key == again, "key %s after moves back, %s at the start" % (again, key))
        # eval: the evaluation report, as the console's .e prints it
        e.send("position startpos\neval\nisready\n")
        out = e.sync()
        check(out.startswith("                      MATERIAL ---") and
              out.endswith("                     overall balance .... |  both |  +0.00 |\n"),
              "eval: %r" % out)
    finally:
        e.close()


def test_refused_during_a_search(path):
    e = Engine(path)
    try:
        before = board_of(e, "position startpos moves d2d4")
        e.send("go infinite\n")
        e.wait_for("info depth 2 ")
        for line, word in (("d", "d"), ("eval", "eval"), ("bench", "bench"), ("bench 2", "bench"),
                           ("go perft 2", "go perft")):
            e.send(line + "\n")
            m, _ = e.wait_for(re.compile(REPORT + "'(.*)' refused during a search: send it "
                                         "after bestmove\n"))
            check(m.group(1) == word, "%s: %s" % (line, m.group(0)))
        e.send("isready\n")
        e.wait_for("readyok\n")
        e.send("stop\n")
        e.wait_for(BESTMOVE)
        e.send("isready\n")
        out = e.sync()
        check("bestmove" not in out and "Nodes searched" not in out, "after stop: %r" % out)
        check(board_of(e, "") == before, "position changed by the refused lines")
        count = len(re.findall(r"^bestmove ", e.text(), re.M))
        check(count == 1, "bestmove lines: %d" % count)
    finally:
        e.close()


def test_bad_input(path):
    """One report each; then the position and the options are as they were."""
    cases = [
        ("go perft 0", r"go perft '0' refused: the depth is a number from 1 to 7 \(perft cannot "
                       r"be stopped, and deeper counts run for hours\)"),
        ("go perft -1", r"go perft '-1' refused: .*"),
        ("go perft abc", r"go perft 'abc' refused: .*"),
        ("go perft 99", r"go perft '99' refused: .*"),
        ("go perft", r"go perft '' refused: .*"),
        ("go perft 2 3", r"go perft '2 3' refused: .*"),
        ("bench abc", r"bench 'abc' refused: the depth is a number from 1 to 60 \(6 without one\)"),
        ("bench 0", r"bench '0' refused: .*"),
        ("setoption name UCI_Elo value 999",
         r"UCI_Elo value '999' refused \(1000 to 2000\), it stays 1500"),
        ("setoption name UCI_Elo value 2001", r"UCI_Elo value '2001' refused .*"),
        ("setoption name UCI_Elo value abc", r"UCI_Elo value 'abc' refused .*"),
        ("setoption name UCI_Elo value", r"no option or no value in 'UCI_Elo value'"),
        ("setoption name UCI_LimitStrength value yes",
         r"UCI_LimitStrength value 'yes' is neither true nor false, it stays false"),
        ("setoption name UCI_ShowWDL value 1",
         r"UCI_ShowWDL value '1' is neither true nor false, it stays false"),
    ]
    e = Engine(path)
    try:
        before = board_of(e, "position startpos moves e2e4 e7e5")
        for line, report in cases:
            e.send(line + "\nisready\n")
            out = e.sync()
            check(re.fullmatch(REPORT + report + "\n", out), "%s: %r" % (line, out))
        check(board_of(e, "") == before, "the position was lost")
        start = e.mark
        e.send("uci\n")
        e.wait_for("uciok\n")
        check(e.text()[start:e.mark] == UCI_BLOCK, "options changed: %s" % e.text()[start:e.mark])
        # the command line: a depth that is no number
        p = subprocess.run([path, "bench", "x"], stdin=subprocess.DEVNULL, capture_output=True)
        err = p.stderr.decode()
        check(p.returncode == 2 and p.stdout == b"" and
              err.startswith("Error in main(") and "bench takes one depth from 1 to 60, not 'x'" in err,
              "vossik bench x: %d %r" % (p.returncode, err[:200]))
    finally:
        e.close()


if __name__ == "__main__":
    harness.configure(sys.argv[2])
    BUILD = sys.argv[2]
    sys.exit(harness.run([test_perft_of_the_standard_positions, test_board_round_trip_and_key,
                      test_refused_during_a_search, test_bad_input,
                      test_bench_signature_everywhere], sys.argv[1]))
