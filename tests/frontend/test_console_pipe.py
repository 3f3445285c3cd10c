#!/usr/bin/env python3
"""The console dialect over pipes: banner, diagram and prompt byte for byte, the messages of
the notation, the dot commands, the transcript, the end of input, a short game with the
engine's replies and the game-end announcements.

Usage: test_console_pipe.py ENGINE BUILD_DIR
"""
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import expect as check, expect_summary  # noqa: E402

ENGINE = os.path.abspath(sys.argv[1])

BORDER = b"+---+---+---+---+---+---+---+---+\n"
START_RANKS = [
    "|(\u2565)|(X)|(\u25b2)|(\u2666)|(\u263a)|(\u25b2)|(X)|(\u2565)| 8\n".encode(),
    "|(\u00b0)".encode() * 8 + b"| 7\n",
    b"|   " * 8 + b"| 6\n",
    b"|   " * 8 + b"| 5\n",
    b"|   " * 8 + b"| 4\n",
    b"|   " * 8 + b"| 3\n",
    "| \u00b0 ".encode() * 8 + b"| 2\n",
    "| \u2565 | X | \u25b2 | \u2666 | \u263a | \u25b2 | X | \u2565 | 1\n".encode(),
]
START_BOARD = (b"\n" + b"".join(BORDER + r for r in START_RANKS) + BORDER +
               b"  a   b   c   d   e   f   g   h  \n\n" + b"\n")
BANNER = b"Vossik Chess Engine(TK)\nMARO Interface initialized.\n\n"
FIRST_PROMPT = b"\n1. (white)> "


def run(lines, cwd, timeout=60):
    """Feeds the lines in one write, returns (exit code, stdout, transcript or None)."""
    data = lines if isinstance(lines, bytes) else "".join(l + "\n" for l in lines).encode()
    proc = subprocess.run([ENGINE], input=data, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, cwd=cwd, timeout=timeout)
    path = os.path.join(cwd, "main.out")
    transcript = open(path, "rb").read() if os.path.isfile(path) else None
    return proc.returncode, proc.stdout, transcript


def without_prefixes(out):
    return re.sub(rb"Error in [a-z]+\(\d+\): ", b"", out)


def prompts(out):
    """What follows each prompt up to the next diagram or the end."""
    return [p.split(b"\n" + BORDER + b"|")[0] for p in re.split(rb"\n\d+\.+ \((?:white|black)\)> ", out)[1:]]


with tempfile.TemporaryDirectory() as cwd:
    # Start-up and ".q": exact bytes on the pipe and in the transcript.
    code, out, transcript = run([".q"], cwd)
    check(code == 0, "exit code 0 after .q")
    expected = BANNER + START_BOARD + FIRST_PROMPT
    check(out == expected, "banner, start diagram and prompt byte for byte")
    check(transcript == expected + b">>.q\n--- normal process shutdown ---",
          "transcript of a .q session")

    # The notation's messages and the dot commands, one line each; CR LF line ends too.
    session = b"Bc4\r\nNd2\ne5\ne3e4\nx\nO-O\nO-O-O\n.l7\n.lx\n.l0\n.l\nmaro\n.x\n.u\n.q\r\n"
    code, out, transcript = run(session, cwd)
    replies = [without_prefixes(p) for p in prompts(out)]
    want = [b"Impossible Move.", b"Impossible Move.", b"Impossible Move.", b"", b"",
            b"Small Castling not allowed, alreadymoved-flag = 0.\n",
            b"Great Castling not allowed, alreadymoved-flag = 0.\n",
            b"New search depth: 7"] + [b"The search depth is 1 to 9, e.g. .l5; it stays 7."] * 3 + [
            b"", b"Unknown command '.x'; .? lists the commands.", b"Nothing to take back.", b""]
    check(replies == want, "replies to the notation and dot commands: %r" % replies)
    check(code == 0 and out.count(START_BOARD) == 15, "each reply is followed by the start diagram")
    check(re.search(rb"Error in parse\(\d+\): Impossible Move\.\n\+---", out),
          "reports carry the parse prefix; the diagram begins on a new line")
    records = re.findall(rb"> >>([^\n]*)\n", transcript)
    check(records == [b"Bc4", b"Nd2", b"e5", b"e3e4", b"x", b"O-O", b"O-O-O", b".l7", b".lx",
                      b".l0", b".l", b"maro", b".x", b".u", b".q"],
          "every line read stands in the transcript after its prompt: %r" % records)
    check(re.sub(rb">>[^\n]*\n", b"", transcript[:-len(b"--- normal process shutdown ---")])
          == out, "the transcript holds every byte written, in order")

    # End of input ends the run as .q does; an overlong line is refused as a whole.
    code, out, transcript = run(b"a" * 70000 + b"\nmaro", cwd)
    check(code == 0, "exit code 0 at end of input")
    check(transcript.endswith(b">>maro\n" + START_BOARD + FIRST_PROMPT +
                              b"--- normal process shutdown ---"), "closing line at end of input")
    replies = [without_prefixes(p) for p in prompts(out)]
    check(replies == [b"Input line longer than 65535 bytes ignored.", b"", b""],
          "an overlong line is one refused line, not several commands: %r" % replies[:3])

    # "uci" stops the diagrams, "maro" brings them back.
    code, out, _ = run(["uci", "isready", "maro", ".q"], cwd)
    after_uci = out.split(b"uciok\n", 1)[-1]
    check(b"uciok\n" in out and after_uci.startswith(b"readyok\n" + START_BOARD),
          "no diagram in the UCI dialect, the diagram again after maro")

    # Without a transcript the engine plays all the same.
    os.remove(os.path.join(cwd, "main.out"))
    os.mkdir(os.path.join(cwd, "main.out"))
    code, out, _ = run([".q"], cwd)
    check(code == 0 and out == expected, "runs without its transcript")
    os.rmdir(os.path.join(cwd, "main.out"))

    # A short game: the engine replies, the reply is taken back, a move into check refused.
    code, out, _ = run([".l2", "e2e4", ".u", ".u", "d4", ".q"], cwd)
    replies = prompts(out)
    check(len(replies) == 6 and re.search(rb"      \|--> My move: [^\n]+\n$", replies[1]),
          "the engine answers the human's move")
    numbers = re.findall(rb"\n(\d+\.+ \((?:white|black)\))> ", out)
    check(numbers == [b"1. (white)", b"1. (white)", b"2. (white)", b"1. (white)",
                      b"1. (white)", b"2. (white)"],
          "move numbers of the prompts through the reply and the take-backs: %r" % numbers)

    # Game ends, set up through the UCI dialect.
    code, out, _ = run(["uci", "position fen 4k3/8/8/8/8/8/3n4/4K2B w - - 0 30", "maro",
                        "Kxd2", ".q"], cwd)
    check(out.endswith(b"\nThis Game ends in a draw for lack of mating material!"
                       b"\n\n\n\nLet's play another game!" + START_BOARD + FIRST_PROMPT),
          "draw by material announced at once, a new game follows")
    code, out, _ = run(["uci", "position fen kr6/8/8/8/8/8/P5PP/7K w - - 0 1", "maro",
                        "a3", ".q"], cwd)
    check(re.search(rb"      \|--> My move: [^\n]+b8-b1#\n\n\+---[^>]*C H E C K[^>]*"
                    rb"\nWhite checkmated! Congratulations, black player!\n\n\n\n"
                    rb"Let's play another game!" + re.escape(START_BOARD + FIRST_PROMPT), out),
          "the engine's mate in one played, shown with the final board, then announced")
    code, out, _ = run(["uci", "position fen 4k3/8/8/8/8/8/r7/4K3 w - - 0 1", "maro",
                        "Kd2", ".q"], cwd)
    check(prompts(out)[-2:] == [b"illegal move, you're in check!", b""],
          "a move into check is refused")

sys.exit(expect_summary())
