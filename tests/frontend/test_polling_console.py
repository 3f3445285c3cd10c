#!/usr/bin/env python3
"""Input polling in the console dialect. On a pseudo-terminal a single key stops an
analysis or a reply search, is neither echoed nor seen by the next line, and the
terminal is back in line mode afterwards (also when a signal ends the program). On a
pipe, queued lines never cut a console search short.

Usage: test_polling_console.py ENGINE_PATH BUILD_DIR"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import harness  # noqa: E402
from harness import Terminal, check  # noqa: E402


def test_key_stops_terminal_search(path):
    t = Terminal(path)
    try:
        t.wait_for("1. (white)> ")
        check(t.line_mode() == (True, True), "line mode at the prompt")
        t.type(".l2\n")
        t.wait_for("1. (white)> ")
        t.type(".h\n")
        t.wait_for("SEARCHING WITH DEPTH 03")
        check(t.line_mode() == (False, False), "no key mode during the analysis")
        # a stop signal (ignored here: no job control) leaves the key mode in place
        t.proc.send_signal(signal.SIGTSTP)
        time.sleep(0.1)
        check(t.line_mode() == (False, False), "no key mode after SIGTSTP")
        key_at = len(t.text())
        t.type("@")
        t.wait_for("1. (white)> ")
        check("@" not in t.text()[key_at:], "the key was echoed")
        check(t.line_mode() == (True, True), "line mode not restored after the analysis")
        # the key is gone: the next line is the move alone
        t.type("e2e4\n")
        t.wait_for("My move: ")
        t.wait_for("2. (white)> ")
        check("(white)> >>e2e4\n" in t.transcript(), "the key reached the next line")
        # a key also ends the engine's reply, which then plays what it has
        t.type(".l9\n")
        t.wait_for("2. (white)> ")
        t.type("d2d4\n")
        t.wait_for("SEARCHING WITH DEPTH 04")
        t.type("#")
        t.wait_for("My move: ", 3)
        t.wait_for("3. (white)> ")
        check(t.line_mode() == (True, True), "line mode not restored after the reply")
        t.type(".l2\n")
        t.wait_for("3. (white)> ")
        check("(white)> >>.l2\n" in t.transcript(), "the key reached the next line")
        # a signal during a search still leaves the terminal in line mode
        t.type(".h\n")
        t.wait_for("SEARCHING WITH DEPTH 02")
        check(t.line_mode() == (False, False), "no key mode during the second analysis")
        t.proc.send_signal(signal.SIGTERM)
        t.proc.wait(5)
        check(t.proc.returncode == -signal.SIGTERM, "ended by %s" % t.proc.returncode)
        check(t.line_mode() == (True, True), "terminal left without line mode")
    finally:
        t.close()


def test_pipe_lines_wait_for_console_search(path):
    d = tempfile.mkdtemp(prefix="vossik-test-")
    try:
        p = subprocess.run([os.path.abspath(path)], input=b".l3\ne2e4\n.q\n", stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, cwd=d, timeout=30 * harness.SLOW)
        out = p.stdout.decode("latin-1")
        check(p.returncode == 0, "exit code %s" % p.returncode)
        check("SEARCHING WITH DEPTH 03" in out and "Depth 3 completed" in out,
              "the reply search did not reach depth 3")
        check("Search ended." not in out and "My move: " in out, "the reply was cut short")
    finally:
        shutil.rmtree(d, ignore_errors=True)


if __name__ == "__main__":
    harness.configure(sys.argv[2])
    sys.exit(harness.run([test_key_stops_terminal_search, test_pipe_lines_wait_for_console_search],
                         sys.argv[1]))
