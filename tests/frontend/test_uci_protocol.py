#!/usr/bin/env python3
"""UCI dialect over pipes: identification, the basic exchange, the failure reports,
several commands in one write and a very long position line.

Usage: test_uci_protocol.py ENGINE_PATH BUILD_DIR
The Engine class is shared with the other UCI scripts of this directory."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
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
    "option name Move Overhead type spin default 20 min 0 max 5000\n"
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


# ---------------------------------------------------------------------------------------

def test_identification_block(path):
    e = Engine(path, uci=False)
    try:
        e.wait_for(FIRST_PROMPT)
        e.send("uci\n")
        e.wait_for("uciok\n")
        check(e.text().endswith(FIRST_PROMPT + UCI_BLOCK),
              "uci block differs:\n%r" % e.text()[-700:])
        # options stored out of their announced range, announced as stored; the Hash
        # line keeps its fixed default
        e.send("setoption name KingSafetyCare1 value 120\n"
               "setoption name KingSafetyUpperLimit value 5000\n"
               "setoption name Hash value 64\n"
               "ucinewgame\ndebug on\nisready\n")
        check(e.sync() == "", "setoption and ignored commands printed: %r" % e.since_mark())
        e.send("uci\n")
        e.wait_for("uciok\n")
        want = (UCI_BLOCK.replace("KingSafetyCare1 type spin default 90",
                                  "KingSafetyCare1 type spin default 120")
                .replace("default 200 min 0 max 1500", "default 5000 min 0 max 1500"))
        check(e.text().endswith("readyok\n" + want), "second uci block:\n%r" % e.text()[-700:])
        e.send("quit\n")
        check(e.finish() == 0, "exit code")
    finally:
        e.close()


def test_overview_exchange(path):
    # The usual exchange with a smaller clock: Black to move; 40 s give a soft budget of
    # 1.6 s, and no depth starts after half of it.
    e = Engine(path)
    try:
        e.send("isready\n")
        e.wait_for("readyok\n")
        e.send("position startpos moves e2e4\n")
        sent = e.send("go wtime 40000 btime 40000\n")
        m, arrived = e.wait_for(BESTMOVE, 15)
        out = e.text()[e.text().index("readyok\n") + 8:]
        check(MOVE.match(m.group(1)) and side_of(m.group(1)) == "b",
              "bestmove %s is no move of Black" % m.group(1))
        check(0.75 <= arrived - sent <= 8 * SLOW, "clock search took %.2fs" % (arrived - sent))
        depths = [int(d) for d in re.findall(r"^info depth (\d+) ", out, re.M)]
        check(depths[:3] == [1, 2, 3], "info depth lines %s" % depths)
        # a failed attempt repeats its depth
        check(sorted(set(depths)) == list(range(1, max(depths) + 1)) and depths == sorted(depths),
              "depths not 1, 2, 3...: %s" % depths)
        info = re.compile(r"info depth \d+ seldepth \d+ score cp -?\d+( lowerbound)? time \d+ "
                          r"nodes \d+ nps \d+ hashfull \d+ pv ([a-h][1-8][a-h][1-8][nbrq]? )+\n$")
        final = re.compile(r"info depth \d+ seldepth \d+ time \d+ nodes \d+ nps \d+ hashfull \d+\n$")
        currmove = re.compile(r"info currmove [a-h][1-8][a-h][1-8][nbrq]? currmovenumber \d+ "
                              r"depth (\d+) seldepth \d+ nps \d+\n$")
        for line in out.splitlines(True)[:-1]:
            c = currmove.match(line)
            check(info.match(line) or (c and int(c.group(1)) >= 3) or final.match(line),
                  "stray line %r" % line)
        check(out.endswith(m.group(0)), "bestmove is not the last line")
        e.send("quit\n")
        check(e.finish() == 0, "exit code")
        check(e.text().endswith(m.group(0)), "output after bestmove")
        log = e.transcript()
        check(">>position startpos moves e2e4\n" in log and
              log.endswith(m.group(0) + ">>quit\n--- normal process shutdown ---"),
              "transcript end %r" % log[-200:])
    finally:
        e.close()


def test_failure_reports(path):
    e = Engine(path)
    try:
        report = r"info string error in uci\(\d+\): "
        e.send("position nowhere\nisready\n")
        check(re.fullmatch(report + "erroneous position statement!\n", e.sync()),
              "unknown position kind")
        e.send("position startpos moves e2e4 e2e4\nisready\n")
        out = e.sync()
        check(re.search(report + "erroneous move in 'position' command\n$", out) and
              all(l.startswith("info string ") for l in out.splitlines()), "refused move: %r" % out)
        e.send("go depth 1\n")
        m, _ = e.wait_for(BESTMOVE)
        check(side_of(m.group(1)) == "b", "Black still to move after the refused move")
        e.send("position fen 8/8/8/8 w - - 0 1\nisready\n")
        out = e.sync()
        check(re.fullmatch(r"(info string error in \w+\(\d+\): .*\n)+", out),
              "malformed FEN gives reports only: %r" % out)
        for value in ("0", "-3", "abc"):
            e.send("setoption name Hash value %s\nisready\n" % value)
            check(re.fullmatch(r"(info string error in \w+\(\d+\): .*\n)+", e.sync()),
                  "Hash value %s not refused" % value)
        e.send("setoption name KingSafetyCare2 value 999\nfoo bar\nisready\n")
        check(e.sync() == "", "out of range option or unknown line printed something")
        e.send("position startpos\ngo depth 2\n")  # the engine still plays after all that
        m, _ = e.wait_for(BESTMOVE)
        check(side_of(m.group(1)) == "w", "bestmove %s" % m.group(1))
        e.send("quit\n")
        check(e.finish() == 0, "exit code")
    finally:
        e.close()


def test_commands_in_one_write(path):
    e = Engine(path, uci=False)
    try:
        e.wait_for(FIRST_PROMPT)
        e.send("uci\nisready\nposition startpos moves e2e4 e7e5\ngo depth 2\nisready\nquit\n")
        check(e.finish() == 0, "exit code")
        out = e.text()
        check(out.count("uciok\n") == 1 and out.count("readyok\n") == 2, "replies: %r" % out)
        best = BESTMOVE.findall(out)
        check(len(best) == 1 and side_of(best[0]) == "w", "bestmove %s" % best)
        check(re.search(r"info depth 2 .*\n(.*\n)*bestmove", out), "no depth 2 before bestmove")
        check(out.index("readyok\n") < out.index("info depth 1 "), "first isready answered late")
    finally:
        e.close()


def test_long_position_line(path):
    # 1000 plies of knight moves out and back, then e2e4: a line of about 5 KB.
    moves = " ".join(["g1f3 g8f6 f3g1 f6g8"] * 250 + ["e2e4"])
    line = "position startpos moves " + moves + "\n"
    check(len(line) > 5000, "line too short")
    e = Engine(path)
    try:
        e.send(line + "isready\n")
        check(e.sync() == "", "reports for the long line: %r" % e.since_mark()[:500])
        e.send("go depth 2\n")
        m, _ = e.wait_for(BESTMOVE)
        check(side_of(m.group(1)) == "b", "bestmove %s: not every move was made" % m.group(1))
        e.send("quit\n")
        check(e.finish() == 0, "exit code")
    finally:
        e.close()


if __name__ == "__main__":
    configure(sys.argv[2])
    sys.exit(run([test_identification_block, test_overview_exchange, test_failure_reports,
                  test_commands_in_one_write, test_long_position_line], sys.argv[1]))
