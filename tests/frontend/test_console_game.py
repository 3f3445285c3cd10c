#!/usr/bin/env python3
"""The person's console commands on a pipe and on a pseudo-terminal: the help, a game as
Black that the engine opens, a position set up with ".f" and played, the take-back as Black,
a new game (also right after a key has stopped the engine's thinking), and every bad input
of these commands: a clear report and the same diagram as before.

Usage: test_console_game.py ENGINE BUILD_DIR
"""
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import harness  # noqa: E402
from harness import Terminal, check  # noqa: E402

PROMPT = re.compile(rb"\n(\d+\.+ \((?:white|black)\))> ")
DIAGRAM = re.compile(rb"\n\+---\+[^>]*?  a   b   c   d   e   f   g   h  \n")
REPORT = rb"Error in (?:console|parse)\(\d+\): "


def run(lines, cwd):
    data = "".join(l + "\n" for l in lines).encode()
    proc = subprocess.run([os.path.abspath(sys.argv[1])], input=data, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, cwd=cwd, timeout=60 * harness.SLOW)
    check(proc.returncode == 0, "exit code %d for %r" % (proc.returncode, lines))
    return proc.stdout


def replies(out):
    """(prompt, what follows it up to the next diagram) for every prompt."""
    parts = PROMPT.split(out)
    return [(parts[i], DIAGRAM.split(parts[i + 1])[0]) for i in range(1, len(parts) - 1, 2)]


def diagrams(out):
    return DIAGRAM.findall(out)


def test_pipe(path):
    with tempfile.TemporaryDirectory() as cwd:
        # The help, for ".?", "help" and "?" alike; none of them is a move.
        out = run([".?", "help", "?", ".q"], cwd)
        texts = [text for _, text in replies(out)]
        check(len(texts) == 4 and texts[0] == texts[1] == texts[2], "one help for all three")
        for item in [b".n ", b".w / .b", b".f FEN", b".p [FILE]", b".u ", b".l1 ... .l9", b".q "]:
            check(item in texts[0], "the help names %r" % item)
        check(len(set(diagrams(out))) == 1 and PROMPT.findall(out)[-1] == b"1. (white)",
              "the help changes nothing")

        # A game as Black: the engine opens; ".u" goes back to the person's move only.
        out = run([".l2", ".b", "e5", ".u", ".u", ".q"], cwd)
        got = replies(out)
        prompts = [p for p, _ in got]
        check(prompts == [b"1. (white)", b"1. (white)", b"1... (black)", b"2... (black)",
                          b"1... (black)", b"1... (black)"], "prompts of a game as Black: %r" % prompts)
        check(re.search(rb"      \|--> My move: [^\n]+\n$", got[1][1]), "the engine opens")
        board = diagrams(out)
        check(board[2] == board[4] == board[5], "the take-backs return to the engine's opening")

        # A position set up and played from there.
        out = run([".l2", ".f 4k3/8/8/8/8/8/4P3/4K3 b - - 0 20", "Kd7", ".q"], cwd)
        prompts = PROMPT.findall(out)
        check(prompts[2:] == [b"20... (black)", b"21... (black)"], "prompts after .f: %r" % prompts)
        check(b"My move: " in out, "the engine answers in the set-up game")

        # ".n" waiting on the pipe while the engine thinks is read after its reply.
        out = run([".l3", "e2e4", ".n", ".q"], cwd)
        board = diagrams(out)
        check(b"My move: " in out and board[-1] == board[0] and
              PROMPT.findall(out)[-1] == b"1. (white)", "a new game after the reply")

        # Bad input: a report in the console's form, then the same diagram as before.
        locked = os.path.join(cwd, "locked")
        os.mkdir(locked, 0o500)
        no_permission = "/sys/vossik-game.pgn" if os.geteuid() == 0 else locked + "/game.pgn"
        bad = [
            (".f", b"A FEN must follow \\.f, e\\.g\\. .+"),
            (".f 8/8/8 w", b"FEN refused: 3 ranks, not 8!"),
            (".f 4k3/8/8/8/8/8/8/4K2P w - - 0 1", b"FEN refused: a pawn on the first or last rank!"),
            (".f 4k3/8/8/8/8/8/4R3/4K3 w - - 0 1", b"FEN refused: the side not to move is in check!"),
            (".p " + cwd, b"Cannot save the game in [^\n]+: Is a directory"),
            (".p " + cwd + "/missing/game.pgn", b"Cannot save the game in [^\n]+: No such file or directory"),
            (".p " + no_permission, b"Cannot save the game in [^\n]+: Permission denied"),
            (".w", b"You play White already\\."),
            (".b", b""),  # accepted: the engine moves for Black
            (".b", b"You play Black already\\."),
        ]
        out = run([".l2", "e2e4"] + [line for line, _ in bad] + [".q"], cwd)
        got, board = replies(out)[2:], diagrams(out)[2:]
        check(len(got) == len(bad) + 1, "a reply to each bad line")
        for i, (line, report) in enumerate(bad):
            if not report:
                continue
            check(re.fullmatch(REPORT + report, got[i][1]), "%s reported: %r" % (line, got[i][1]))
            check(board[i + 1] == board[i], "%s leaves the diagram as it was" % line)
        check(not [f for f in os.listdir(cwd) if f.endswith(".pgn")], "no file was written")
        os.rmdir(locked)


def test_terminal(path):
    t = Terminal(path)
    try:
        t.wait_for("1. (white)> ")
        t.type(".?\n")
        t.wait_for(".p [FILE]")
        t.wait_for("1. (white)> ")
        # Black on the terminal: the engine opens at once.
        t.type(".l2\n")
        t.wait_for("1. (white)> ")
        t.type(".b\n")
        t.wait_for("      |--> My move: ")
        t.wait_for("1... (black)> ")
        t.type("e7e5\n")
        t.wait_for("My move: ")
        t.wait_for("2... (black)> ")
        t.type(".u\n")
        t.wait_for("1... (black)> ")
        # A key stops the thinking first; ".n" then starts afresh, the engine opening again.
        t.type(".l9\n")
        t.wait_for("1... (black)> ")
        t.type("d7d5\n")
        t.wait_for("SEARCHING WITH DEPTH 04")
        t.type("x")
        t.wait_for("My move: ")
        t.wait_for("2... (black)> ")
        t.type(".l2\n")
        t.wait_for("2... (black)> ")
        t.type(".n\n")
        t.wait_for("My move: ")
        t.wait_for("1... (black)> ")
        check("(black)> >>.n\n" in t.transcript(), "the .n line reached the console whole")
        t.type(".q\n")
        t.proc.wait(10 * harness.SLOW)
        check(t.proc.returncode == 0, "exit code %s" % t.proc.returncode)
    finally:
        t.close()


if __name__ == "__main__":
    harness.configure(sys.argv[2])
    sys.exit(harness.run([test_pipe, test_terminal], sys.argv[1]))
