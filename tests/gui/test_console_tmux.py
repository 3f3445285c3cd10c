#!/usr/bin/env python3
"""A console game on a real terminal: Vossik runs in tmux, the moves are typed with
send-keys and the screen is read back with capture-pane.

Usage: test_console_tmux.py ENGINE BUILD_DIR [--save TXT]

Plays e2e4 and Sf3 (German knight letter) as White. Each board diagram must show the
pieces in their UTF-8 glyphs and must be exactly the previous one with White's move and
the engine's "|--> My move:" reply applied. Then ".q" must end the program with its
transcript closed. The capture is kept in BUILD_DIR/console-tmux/console.txt.
Skips (exit 77, which ctest reports as skipped) when tmux is missing.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

GLYPH = {"P": "°", "N": "X", "B": "▲", "R": "╥", "Q": "♦", "K": "☺"}
START = ["RNBQKBNR", "PPPPPPPP", "", "", "", "", "pppppppp", "rnbqkbnr"]  # rank 1 first
BORDER = "+---" * 8 + "+"
RANK_LINE = re.compile(r"^((?:\|(?:   | . |\(.\))){8})\| ([1-8])\s*$")
REPLY = re.compile(r"\|--> My move: (?:(.)([a-h][1-8])([-x])([a-h][1-8])|(0-0-0|0-0))")
WAIT = 60  # seconds; the waits poll, so only a failure waits this long


def start_board():
    board = {}
    for rank, row in enumerate(START):
        for file, piece in enumerate(row):
            glyph = GLYPH[piece.upper()]
            board["abcdefgh"[file] + str(rank + 1)] = (
                " %s " % glyph if piece.isupper() else "(%s)" % glyph)
    return board


def diagrams(screen):
    """Every complete board diagram on the screen, as square -> three-character cell."""
    found, current, expected = [], {}, 8
    for line in screen.splitlines():
        if line.rstrip() == BORDER:
            continue
        m = RANK_LINE.match(line)
        if m and m.group(2) == "8":
            current, expected = {}, 8
        if not m or int(m.group(2)) != expected:
            current, expected = {}, 8
            continue
        cells = m.group(1)
        for file in range(8):
            cell = cells[4 * file + 1:4 * file + 4]
            if cell != "   ":
                current["abcdefgh"[file] + m.group(2)] = cell
        expected -= 1
        if expected == 0:
            found.append(current)
            current, expected = {}, 8
    return found


def play(board, origin, target):
    after = dict(board)
    after[target] = after.pop(origin)
    return after


class Terminal:
    def __init__(self, workdir):
        self.socket_dir = tempfile.mkdtemp(prefix="vossik-tmux-")
        self.base = ["tmux", "-S", os.path.join(self.socket_dir, "sock"), "-f", os.devnull]
        self.env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        subprocess.run(self.base + ["new-session", "-d", "-x", "80", "-y", "60", "-c", workdir,
                                    ENGINE], check=True, env=self.env)

    def tmux(self, *args):
        return subprocess.run(self.base + list(args), capture_output=True, env=self.env)

    def screen(self):
        out = self.tmux("capture-pane", "-p", "-t", "0", "-S", "-", "-E", "-").stdout
        try:  # the blank rows below the prompt go
            return out.decode("utf-8").rstrip()
        except UnicodeDecodeError as bad:
            raise AssertionError("the screen is not UTF-8: %s" % bad)

    def type(self, text):
        self.tmux("send-keys", "-t", "0", "-l", text)
        self.tmux("send-keys", "-t", "0", "Enter")

    def wait_for(self, pattern):
        deadline = time.time() + WAIT
        while time.time() < deadline:
            screen = self.screen()
            if re.search(pattern, screen):
                return screen
            time.sleep(0.1)
        raise AssertionError("no %r on the screen after %d s:\n%s" % (pattern, WAIT, screen))

    def alive(self):
        return self.tmux("has-session").returncode == 0

    def close(self):
        self.tmux("kill-server")
        shutil.rmtree(self.socket_dir, ignore_errors=True)


def check_game(terminal):
    screen = terminal.wait_for(r"\n1\. \(white\)>$")
    boards = diagrams(screen)
    assert boards == [start_board()], "start diagram wrong:\n" + screen
    assert "Vossik Chess Engine(TK)\nMARO Interface initialized." in screen, screen

    expected = start_board()
    for number, (typed, origin, target) in enumerate(
            [("e2e4", "e2", "e4"), ("Sf3", "g1", "f3")], start=2):
        terminal.type(typed)
        screen = terminal.wait_for(r"\n%d\. \(white\)>$" % number)
        replies = REPLY.findall(screen)
        assert len(replies) == number - 1, "want %d replies:\n%s" % (number - 1, screen)
        glyph, r_from, sep, r_to, castle = replies[-1]
        assert not castle, "castling this early: " + castle
        expected = play(expected, origin, target)
        assert expected.get(r_from, "")[1:2] == glyph and expected[r_from][0] == "(", (
            "reply %s%s%s%s does not move a black piece of that glyph" % replies[-1][:4])
        assert (sep == "x") == (r_to in expected), "capture sign wrong: %s" % str(replies[-1])
        expected = play(expected, r_from, r_to)
        boards = diagrams(screen)
        assert len(boards) == number, "want %d diagrams:\n%s" % (number, screen)
        assert boards[-1] == expected, "diagram after %s and %s%s%s wrong:\n%s" % (
            typed, r_from, sep, r_to, screen)
    return screen


def main():
    global ENGINE
    if len(sys.argv) < 3:
        print("usage: test_console_tmux.py ENGINE BUILD_DIR [--save TXT]")
        return 2
    ENGINE = os.path.abspath(sys.argv[1])
    if not shutil.which("tmux"):
        print("skipped: tmux not installed (tests/gui/ci-install.sh installs it)")
        return 77  # the exit code ctest counts as a skip
    workdir = os.path.join(os.path.abspath(sys.argv[2]), "console-tmux")
    shutil.rmtree(workdir, ignore_errors=True)
    os.makedirs(workdir)
    terminal = Terminal(workdir)
    try:
        screen = check_game(terminal)
        paths = [os.path.join(workdir, "console.txt")]
        if "--save" in sys.argv:
            paths.append(sys.argv[sys.argv.index("--save") + 1])
        for path in paths:
            with open(path, "w", encoding="utf-8") as f:
                f.write(screen.rstrip("\n") + "\n")
        terminal.type(".q")
        deadline = time.time() + WAIT
        while terminal.alive() and time.time() < deadline:
            time.sleep(0.1)
        assert not terminal.alive(), "still running after .q"
    except AssertionError as failure:
        print("FAIL: %s" % failure)
        print("0 passed, 1 failed")
        return 1
    finally:
        terminal.close()
    with open(os.path.join(workdir, "main.out"), "rb") as f:
        transcript = f.read()
    if b">>e2e4\n" not in transcript or b">>Sf3\n" not in transcript or not transcript.endswith(
            b"--- normal process shutdown ---"):
        print("FAIL: main.out lacks the moves or the shutdown line: %r" % transcript[-200:])
        print("0 passed, 1 failed")
        return 1
    print("console game: e2e4, Sf3 answered, diagrams consistent; capture in %s"
          % os.path.join(workdir, "console.txt"))
    print("1 passed, 0 failed")
    return 0


ENGINE = ""
if __name__ == "__main__":
    sys.exit(main())
