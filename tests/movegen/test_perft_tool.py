"""vossik-perft: argument forms, divide lines, exit codes.

Run as: python3 test_perft_tool.py ENGINE_PATH BUILD_DIR
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import expect as check, expect_summary  # noqa: E402

KIWI = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"


def run(perft, *args):
    return subprocess.run([perft, *args], capture_output=True, text=True, timeout=60)


def divide_lines(out):
    lines = out.stdout.splitlines()
    moves = {}
    for line in lines[:-1]:
        move, _, count = line.partition(": ")
        moves[move] = int(count)
    return moves, lines[-1] if lines else ""


def main():
    perft = os.path.join(sys.argv[2], "vossik-perft")

    out = run(perft, "3")
    check(out.returncode == 0 and out.stdout.splitlines()[-1] == "Nodes: 8902", "start depth 3")
    check("Time: " in out.stderr and "NPS: " in out.stderr, "time and speed on stderr")
    check("Time" not in out.stdout, "stdout holds only the counts")
    check(run(perft, "0").stdout.strip() == "Nodes: 1", "depth 0")

    # The FEN as one argument or spread over the remaining ones.
    for args in (["--divide", "2", KIWI], ["--divide", "2", *KIWI.split()]):
        out = run(perft, *args)
        moves, last = divide_lines(out)
        check(out.returncode == 0 and last == "Nodes: 2039", "kiwi divide total %s" % args[2:3])
        check(len(moves) == 48 and sum(moves.values()) == 2039, "kiwi divide lines")
        check(moves.get("e1g1") == 43 and moves.get("e1c1") == 43, "castling in coordinates")

    out = run(perft, "--divide", "1", "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1")
    moves, last = divide_lines(out)
    check(all(moves.get("b7b8" + p) == 1 for p in "qrbn"), "promotion letters")
    check(last == "Nodes: 9", "promotion position total")

    for args in (["x"], ["-1"], ["3junk"], [], ["--divide"], ["2", "not a fen"]):
        out = run(perft, *args)
        check(out.returncode == 2 and out.stderr.strip() != "", "refused: %s" % args)
        check("Nodes:" not in out.stdout, "no count after refusal: %s" % args)

    return expect_summary()


if __name__ == "__main__":
    sys.exit(main())
