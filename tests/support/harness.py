"""What the protocol tests share: the engine on pipes or on a pseudo-terminal, the
identification block and the patterns of its answers, the checks and the runner.

A script takes ENGINE_PATH BUILD_DIR, calls configure(BUILD_DIR) first and hands its test
functions to run or run_both_searches; a script of plain checks uses expect and
expect_summary instead."""
import os
import pty
import re
import select
import shutil
import subprocess
import tempfile
import termios
import threading
import time

UCI_BLOCK = (
    "\n"
    "id name Vossik (TK)\n"
    "id author Ivo Trask\n"
    "option name Hash type spin default 32 min 8 max 512\n"
    "option name Threads type spin default 1 min 1 max %d\n"
    "option name FirstAspirationWindow type spin default 15 min 0 max 250\n"
    "option name SecondAspirationWindow type spin default 50 min 0 max 250\n"
    "option name KingSafetyCare1 type spin default 90 min 0 max 200\n"
    "option name KingSafetyCare2 type spin default 20 min 0 max 200\n"
    "option name KingSafetyUpperLimit type spin default 200 min 0 max 1500\n"
    "option name Clear Hash type button\n"
    "option name Ponder type check default false\n"
    "option name MultiPV type spin default 1 min 1 max 64\n"
    "option name Transcript type check default true\n"
    "option name Selective type check default false\n"
    "option name UCI_Chess960 type check default false\n"
    "option name Move Overhead type spin default 20 min 0 max 5000\n"
    "option name UCI_LimitStrength type check default false\n"
    "option name UCI_Elo type spin default 1500 min 1000 max 2000\n"
    "option name UCI_ShowWDL type check default false\n"
    "option name EvalNetwork type check default false\n"
    "option name EvalFile type string default <built-in>\n"
    "uciok\n"
) % min(os.cpu_count() or 1, 64)  # the machine's hardware threads, at most 64
FIRST_PROMPT = "1. (white)> "
BESTMOVE = re.compile(r"bestmove (\S+)(?: ponder \S+)?\n")
MOVE = re.compile(r"^[a-h][1-8][a-h][1-8][nbrq]?$")
# Sanitizer builds are many times slower: their time bounds stretch by this factor.
SLOW = 1


def configure(build_dir):
    global SLOW
    try:
        with open(os.path.join(build_dir, "CMakeCache.txt")) as f:
            cache = f.read()
            if "VOSSIK_SANITIZE:BOOL=ON" in cache or "VOSSIK_TSAN:BOOL=ON" in cache:
                SLOW = 5
    except OSError:
        pass


class Engine:
    """The engine on pipes, in its own directory (each run writes main.out there)."""

    def __init__(self, path, uci=True):
        self.dir = tempfile.mkdtemp(prefix="vossik-test-")
        self.proc = subprocess.Popen([os.path.abspath(path)], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, cwd=self.dir)
        self.data = b""
        self.stamps = []  # (length of data after a chunk, time it arrived)
        self.lock = threading.Condition()
        self.eof = False
        threading.Thread(target=self._read, daemon=True).start()
        self.mark = 0
        if uci:
            self.wait_for(FIRST_PROMPT)
            self.send("uci\n")
            self.wait_for("uciok\n")

    def _read(self):
        fd = self.proc.stdout.fileno()
        while True:
            chunk = os.read(fd, 65536)
            with self.lock:
                if not chunk:
                    self.eof = True
                    self.lock.notify_all()
                    return
                self.data += chunk
                self.stamps.append((len(self.data), time.monotonic()))
                self.lock.notify_all()

    def text(self):
        with self.lock:
            return self.data.decode("latin-1")

    def send(self, text):
        self.proc.stdin.write(text.encode("latin-1"))
        self.proc.stdin.flush()
        return time.monotonic()

    def wait_for(self, pattern, timeout=10):
        """Waits until pattern (text or compiled regex) appears after the mark; returns
        (match object or index, arrival time) and moves the mark past it."""
        deadline = time.monotonic() + timeout * SLOW
        with self.lock:
            while True:
                text = self.data.decode("latin-1")
                if isinstance(pattern, str):
                    at = text.find(pattern, self.mark)
                    found, end = (at, at + len(pattern)) if at >= 0 else (None, 0)
                else:
                    m = pattern.search(text, self.mark)
                    found, end = (m, m.end()) if m else (None, 0)
                if found is not None:
                    self.mark = end
                    arrived = next(t for n, t in self.stamps if n >= end)
                    return found, arrived
                left = deadline - time.monotonic()
                if left <= 0 or self.eof:
                    raise AssertionError("no %r within %ss; output after mark:\n%s"
                                         % (getattr(pattern, "pattern", pattern), timeout,
                                            text[self.mark:][-3000:]))
                self.lock.wait(min(left, 0.05))

    def since_mark(self):
        return self.text()[self.mark:]

    def sync(self):
        """Everything printed up to a readyok; the mark moves past it."""
        start = self.mark
        at, _ = self.wait_for("readyok\n")
        return self.text()[start:at]

    def finish(self, timeout=10):
        """Waits for the end of the process; returns its exit code."""
        try:
            code = self.proc.wait(timeout * SLOW)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            raise AssertionError("engine did not end; output:\n" + self.text()[-2000:])
        with self.lock:
            while not self.eof:
                self.lock.wait(0.05)
        return code

    def transcript(self):
        with open(os.path.join(self.dir, "main.out"), "rb") as f:
            return f.read().decode("latin-1")

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


class Terminal:
    """The engine on a pseudo-terminal, in its own directory."""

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
        deadline = time.monotonic() + timeout * SLOW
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


# Which search the engines of search_engine use; run_both_searches sets it.
SELECTIVE = False


def search_engine(path):
    """The engine in the UCI dialect with the search that SELECTIVE names."""
    e = Engine(path)
    if SELECTIVE:
        e.send("setoption name Selective value true\n")
    return e


def quiet_for(e, seconds, what="bestmove"):
    time.sleep(seconds)
    check(what not in e.since_mark(), "%r came too early: %r" % (what, e.since_mark()[-300:]))


def quit_cleanly(e):
    e.send("quit\n")
    check(e.finish() == 0, "exit code")


def check(cond, message):
    if not cond:
        raise AssertionError(message)


def side_of(move):
    """'w' or 'b' for a move from the start position's first two or last two ranks."""
    return "w" if move[1] in "12" else "b" if move[1] in "78" else "?"


def run(tests, engine_path):
    failed = 0
    for test in tests:
        started = time.monotonic()
        try:
            test(engine_path)
            print("ok   %-45s %.2fs" % (test.__name__, time.monotonic() - started))
        except AssertionError as e:
            failed += 1
            print("FAIL %s: %s" % (test.__name__, e))
    return 1 if failed else 0


def run_both_searches(engine_path, full_width, selective):
    """Runs the first tests with the full-width search, then the others with the selective
    one; returns 1 when any failed."""
    global SELECTIVE
    failed = run(full_width, engine_path)
    SELECTIVE = True
    print("-- selective search")
    return run(selective, engine_path) or failed


failures = []


def expect(cond, what):
    """A check that records its failure and lets the script go on."""
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def expect_summary():
    """The exit code of a script of expect calls, after a line that says how it went."""
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("ok")
    return 0
