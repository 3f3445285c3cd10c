#!/usr/bin/env python3
"""EvalNetwork and EvalFile over UCI: each file EvalFile cannot use gives one info string
line and the engine goes on with the network it had (shown by a depth-1 score from an emptied table, which is
the network's own evaluation); a path with spaces loads; EvalNetwork switched during a
search applies to the next one.

Usage: test_network_options.py ENGINE_PATH BUILD_DIR"""
import os
import re
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import harness  # noqa: E402
from harness import BESTMOVE, Engine, check  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SHIPPED = os.path.join(ROOT, "src", "eval", "vossik.nnue")
FEN = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
REPORT = re.compile(r"info string error in uci\(\d+\): EvalFile '.*': .*, the network stays .*\n")


def depth_one_score(e):
    start = e.mark
    e.send("setoption name Clear Hash\nposition fen %s\ngo depth 1\n" % FEN)
    e.wait_for(BESTMOVE)
    text = e.text()[start:e.mark]
    # The network's evaluations count for seldepth as the hand-written ones do.
    check(int(re.findall(r"seldepth (\d+)", text)[-1]) >= 1, "seldepth stays 0: %r" % text)
    return re.findall(r"score cp (-?\d+)", text)[-1]


def test_bad_files(path):
    work = tempfile.mkdtemp(prefix="vossik network ")
    shipped = open(SHIPPED, "rb").read()
    # Another network of the right form: the output weights of the two sides swapped.
    half = 2 * 256
    out_at = len(shipped) - 4 - 2 * half
    other = (shipped[:out_at] + shipped[out_at + half:out_at + 2 * half] +
             shipped[out_at:out_at + half] + shipped[-4:])

    def write(name, data):
        p = os.path.join(work, name)
        with open(p, "wb") as f:
            f.write(data)
        return p

    bad = [os.path.join(work, "missing.nnue"), work, write("empty.nnue", b""),
           write("truncated.nnue", shipped[:1000]), write("other format.nnue", b"x" * len(shipped)),
           write("larger.nnue", shipped + shipped[:64])]
    e = Engine(path)
    try:
        e.send("setoption name EvalNetwork value true\nisready\n")
        check(e.sync() == "", "EvalNetwork true printed something")
        built_in = depth_one_score(e)
        for p in bad:
            e.send("setoption name EvalFile value %s\nisready\n" % p)
            out = e.sync()
            check(REPORT.fullmatch(out) and "<built-in>" in out, "%s: %r" % (p, out))
            check(depth_one_score(e) == built_in, "%s changed the network" % p)
        spaced = write("a network with spaces.nnue", bytes(other))
        e.send("setoption name EvalFile value %s\nisready\n" % spaced)
        check(e.sync() == "", "a good file with spaces in its path refused")
        loaded = depth_one_score(e)
        check(loaded != built_in, "the other network scores as the built-in one: %s" % loaded)
        e.send("setoption name EvalFile value %s\nisready\n" % bad[3])
        out = e.sync()
        check(REPORT.fullmatch(out) and spaced in out, "report after a good load: %r" % out)
        check(depth_one_score(e) == loaded, "a bad file replaced the loaded network")
        e.send("setoption name EvalFile value <built-in>\nisready\n")
        check(e.sync() == "" and depth_one_score(e) == built_in, "back to the built-in network")

        # Switched off and on around a running search: the next search has the new setting.
        e.send("setoption name EvalNetwork value false\n")
        hand = depth_one_score(e)
        check(hand != built_in, "the hand-written and the network score agree")
        e.send("go infinite\nsetoption name EvalNetwork value true\nstop\n")
        e.wait_for(BESTMOVE)
        check(depth_one_score(e) == built_in, "EvalNetwork true did not reach the next search")
        e.send("setoption name EvalNetwork value maybe\nisready\n")
        check(re.fullmatch(r"info string error in uci\(\d+\): EvalNetwork value 'maybe' .*\n",
                           e.sync()), "EvalNetwork maybe")
        e.send("quit\n")
        check(e.finish() == 0, "exit code")
    finally:
        e.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    harness.configure(sys.argv[2])
    sys.exit(harness.run([test_bad_files], sys.argv[1]))
