#!/usr/bin/env python3
"""Input polling in the console dialect. On a pseudo-terminal a single key stops an
analysis or a reply search, is neither echoed nor seen by the next line, and the
terminal is back in line mode afterwards (also when a signal ends the program). On a
pipe, queued lines never cut a console search short.

Usage: test_polling_console.py ENGINE_PATH BUILD_DIR"""
import os
import pty
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_uci_protocol as uci  # noqa: E402
from test_uci_protocol import check  # noqa: E402


class Terminal:
    def __init__(self, path):
        self.dir = tempfile.mkdtemp(prefix="vossik-test-")
        self.master, self.slave = pty.openpty()
        self.proc = subprocess.Popen([os.path.abspath(path)], stdin=self.slave, stdout=self.slave,
                                     stderr=self.slave, cwd=self.dir, start_new_session=True)
        self.data = b""
        self.mark = 0

    def _pump(self, timeout):
        ready, _, _ = select.select([self.master], [], [], timeout)
        if ready:
            try:
                self.data += os.read(self.master, 65536)
            except OSError:  # the other side has gone
                time.sleep(timeout)

    def text(self):
        return self.data.decode("utf-8", "replace").replace("\r\n", "\n")

    def wait_for(self, part, timeout=10):
        deadline = time.monotonic() + timeout * uci.SLOW
        while True:
            at = self.text().find(part, self.mark)
            if at >= 0:
                self.mark = at + len(part)
                return
            if time.monotonic() > deadline:
                raise AssertionError("no %r; output after mark:\n%s"
                                     % (part, self.text()[self.mark:][-2000:]))
            self._pump(0.05)

    def type(self, keys):
        os.write(self.master, keys.encode())

    def transcript(self):
        with open(os.path.join(self.dir, "main.out"), "rb") as f:
            return f.read().decode("latin-1")

    def line_mode(self):
        lflag = termios.tcgetattr(self.slave)[3]
        return bool(lflag & termios.ICANON), bool(lflag & termios.ECHO)

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        os.close(self.master)
        os.close(self.slave)
        shutil.rmtree(self.dir, ignore_errors=True)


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
                           stderr=subprocess.STDOUT, cwd=d, timeout=30 * uci.SLOW)
        out = p.stdout.decode("latin-1")
        check(p.returncode == 0, "exit code %s" % p.returncode)
        check("SEARCHING WITH DEPTH 03" in out and "Depth 3 completed" in out,
              "the reply search did not reach depth 3")
        check("Search ended." not in out and "My move: " in out, "the reply was cut short")
    finally:
        shutil.rmtree(d, ignore_errors=True)


if __name__ == "__main__":
    uci.configure(sys.argv[2])
    sys.exit(uci.run([test_key_stops_terminal_search, test_pipe_lines_wait_for_console_search],
                     sys.argv[1]))
