#!/usr/bin/env python3
"""Time use over pipes: the Move Overhead option and its refusals, and clocks that make no
sense, which still get a legal move promptly.

Usage: test_uci_time.py ENGINE_PATH BUILD_DIR"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_uci_protocol as uci  # noqa: E402
from test_uci_protocol import BESTMOVE, UCI_BLOCK, Engine, check, side_of  # noqa: E402

REFUSED = (r"info string error in uci\(\d+\): Move Overhead value '%s' refused \(0 to 5000\), "
           r"it stays %d\n")


def uci_block(e):
    start = e.mark
    e.send("uci\n")
    e.wait_for("uciok\n")
    return e.text()[start:e.mark]


def test_move_overhead_option(path):
    e = Engine(path)
    try:
        for value in ["-1", "5001", "abc", "", "40ms", "99999999999999999999"]:
            e.send("setoption name Move Overhead value %s\nisready\n" % value)
            out = e.sync()
            check(re.fullmatch(REFUSED % (re.escape(value), 20), out),
                  "value %r answered %r" % (value, out))
        check(uci_block(e) == UCI_BLOCK, "the refusals kept the default")
        for value in ["0", "5000", "250"]:
            e.send("setoption name Move Overhead value %s\nisready\n" % value)
            out = e.sync()
            check(out == "", "value %s answered %r" % (value, out))
        want = UCI_BLOCK.replace("Move Overhead type spin default 20", "Move Overhead type spin default 250")
        check(uci_block(e) == want, "the last value 250 is announced")
        e.send("setoption name Move Overhead value -3\nisready\n")
        check(re.fullmatch(REFUSED % ("-3", 250), e.sync()), "a refusal keeps 250")
        e.send("quit\n")
        check(e.finish() == 0, "exit code")
    finally:
        e.close()


def test_clocks_that_make_no_sense(path):
    # Each gets a legal first move, well inside the time a hang would take; none is left
    # searching.
    cases = [
        ("go wtime 0 btime 0", 2),
        ("go wtime -1500 btime 60000", 2),
        ("go wtime 60000 btime 60000 movestogo 0", 10),  # as sudden death
        ("go wtime 60000 btime 60000 movestogo -4", 10),
        ("go wtime 300 btime 300 winc 5000 binc 5000", 2),  # half the clock at most
        ("go wtime 40 btime 40 winc 0 binc 0", 2),  # the overhead takes it all
    ]
    e = Engine(path)
    try:
        for line, bound in cases:
            e.send("position startpos\n")
            sent = e.send(line + "\n")
            m, arrived = e.wait_for(BESTMOVE, timeout=bound)
            check(side_of(m.group(1)) == "w", "'%s' answered %s" % (line, m.group(0)))
            check(arrived - sent < bound * uci.SLOW, "'%s' took %.1fs" % (line, arrived - sent))
            e.send("isready\n")
            check("bestmove" not in e.sync(), "'%s': one bestmove only" % line)
        # An overhead beyond the clock: at once as well.
        e.send("setoption name Move Overhead value 5000\nposition startpos\n")
        sent = e.send("go wtime 3000 btime 3000\n")
        _, arrived = e.wait_for(BESTMOVE, timeout=2)
        check(arrived - sent < 2 * uci.SLOW, "overhead beyond the clock took %.1fs" % (arrived - sent))
        e.send("quit\n")
        check(e.finish() == 0, "exit code")
    finally:
        e.close()


if __name__ == "__main__":
    uci.configure(sys.argv[2])
    sys.exit(uci.run([test_move_overhead_option, test_clocks_that_make_no_sense], sys.argv[1]))
