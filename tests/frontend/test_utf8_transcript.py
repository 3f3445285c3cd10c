#!/usr/bin/env python3
"""What a GUI or a shell sees of the engine as a program: whole sessions over pipes in each
dialect are strict UTF-8 on standard output and in the transcript (invalid input bytes
echoed as U+FFFD); engines started at once in one directory keep one whole transcript each;
the transcript switched off leaves no file; the program's arguments.

Usage: test_utf8_transcript.py ENGINE_PATH BUILD_DIR"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import harness  # noqa: E402
from harness import BESTMOVE, check  # noqa: E402

CLOSING = b"--- normal process shutdown ---"
RECORD = re.compile(rb">>([^\n]*?)(?:\(interrupted\))?\n")
BAD = "\ufffd"
FENS = ["k7/8/1K6/8/8/8/8/7R w - - 0 1", "7r/8/8/8/8/1k6/8/K7 b - - 0 1",
        "4k3/8/8/8/8/8/4P3/4K3 w - - 0 30"]


def engine(path, args=()):
    return [os.path.abspath(path)] + list(args)


def run(path, data, cwd, args=()):
    p = subprocess.run(engine(path, args), input=data, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, cwd=cwd, timeout=60 * harness.SLOW)
    return p.returncode, p.stdout, p.stderr


def strict(data, what):
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError as bad:
        raise AssertionError("%s is not UTF-8 at byte %d: %r" % (what, bad.start,
                                                                 data[bad.start - 40:bad.start + 40]))


def check_transcript(transcript, out, sent, what):
    """The transcript is the session's output, byte for byte, with the lines read in it."""
    check(b"\0" not in transcript, "%s: NUL byte" % what)
    check(transcript.endswith(CLOSING), "%s: no closing line: %r" % (what, transcript[-80:]))
    body = transcript[:-len(CLOSING)]
    check(RECORD.sub(b"", body) == out, "%s: not the output of its own session" % what)
    check(RECORD.findall(body) == sent, "%s: input records %r" % (what, RECORD.findall(body)[:9]))


def test_sessions_are_utf8(path):
    console = [b".l2", b"e2e4", b".e", b".h", b"Bc4", b"e2\xffe4", b"\xd2\xf8", b"caf\xc3\xa9",
               b"O-O", b".u", b".q"]
    ucis = [b"uci", b"isready", b"setoption name Fo\xffo value 1",
            b"setoption name caf\xc3\xa9 value 1", b"setoption name \xed\xa0\x80\xc0\xaf",
            b"position startpos moves e2e4 e7\xfe5", b"go depth 4",
            b"position fen k7/8/1K6/8/8/8/8/7R w - - 0 1", b"go movetime 100", b"isready",
            b"quit"]
    for name, lines in (("console", console), ("uci", ucis)):
        d = tempfile.mkdtemp(prefix="vossik-test-")
        try:
            code, out, _ = run(path, b"".join(l + b"\n" for l in lines), d)
            check(code == 0, "%s: exit code %s" % (name, code))
            text = strict(out, name + " output")
            check(not re.search("[\x01\x04\x1e]", text), "%s: a raw glyph byte" % name)
            with open(os.path.join(d, "main.out"), "rb") as f:
                transcript = f.read()
            strict(transcript, name + " transcript")
            # Records keep what was read, made valid: invalid bytes as U+FFFD.
            sent = [l.decode("utf-8", "replace").encode() for l in lines]
            check_transcript(transcript, out, sent, name)
            if name == "console":
                check("|(\u2565)|(X)|(\u25b2)|(\u2666)|(\u263a)|" in text, "the diagram's glyphs")
                check(re.search("\\|--> My move: [\u00b0X\u25b2\u2565\u2666\u263a]", text),
                      "the engine's move with its glyph")
                check("overall balance .... |" in text and "SEARCHING WITH DEPTH" in text,
                      "the evaluation report and the search tables")
            else:
                for echo in ("'Fo%so value 1'" % BAD, "'caf\u00e9 value 1'", "'%s'" % (BAD * 5)):
                    check("info string error in uci(" in text and
                          "no option or no value in %s\n" % echo in text, "echo %r" % echo)
                check(re.search(r"^info depth 4 ", text, re.M), "info lines of the search")
                check(BESTMOVE.findall(text)[-1] == "h1h8", "the searches answered")
        finally:
            shutil.rmtree(d, ignore_errors=True)


def test_engines_started_together(path):
    for count in (2, 3):
        d = tempfile.mkdtemp(prefix="vossik-test-")
        procs = []
        try:
            procs = [subprocess.Popen(engine(path), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, cwd=d) for _ in range(count)]
            heads = []
            for p in procs:  # all of them alive, each with its transcript open
                p.stdin.write(b"uci\nisready\n")
                p.stdin.flush()
                head = b""
                while not head.endswith(b"readyok\n"):
                    line = p.stdout.readline()
                    check(line, "engine ended before readyok")
                    head += line
                heads.append(head)
            sessions = [[b"position fen " + FENS[i].encode(), b"go depth %d" % (3 + i),
                         b"isready", b"quit"] for i in range(count)]
            outs = []
            for p, lines in zip(procs, sessions):
                p.stdin.write(b"".join(l + b"\n" for l in lines))
                p.stdin.flush()
            for p, head in zip(procs, heads):
                out, _ = p.communicate(timeout=60 * harness.SLOW)
                check(p.returncode == 0, "exit code %s" % p.returncode)
                outs.append(head + out)
            own = ["main-%d.out" % p.pid for p in procs]
            files = sorted(os.listdir(d))
            holders = [i for i, name in enumerate(own) if name not in files]
            check(len(holders) == 1 and files == sorted(["main.out"] + [
                  own[i] for i in range(count) if i != holders[0]]),
                  "%d engines left %s" % (count, files))
            for i in range(count):
                name = "main.out" if i == holders[0] else own[i]
                with open(os.path.join(d, name), "rb") as f:
                    transcript = f.read()
                check_transcript(transcript, outs[i], [b"uci", b"isready"] + sessions[i],
                                 "%d engines, %s" % (count, name))
        finally:
            for p in procs:
                if p.poll() is None:
                    p.kill()
                    p.wait()
            shutil.rmtree(d, ignore_errors=True)


def test_transcript_switched_off(path):
    session = b"uci\nposition fen %s\ngo depth 3\nisready\nquit\n" % FENS[0].encode()
    option = b"uci\nsetoption name Transcript value false\n" + session[4:]
    for name, args, data in (("--no-transcript", ["--no-transcript"], session),
                             ("Transcript false", [], option)):
        d = tempfile.mkdtemp(prefix="vossik-test-")
        try:
            code, out, _ = run(path, data, d, args)
            check(code == 0 and BESTMOVE.findall(strict(out, name)) == ["h1h8"], "%s: play" % name)
            check(os.listdir(d) == [], "%s left %s" % (name, os.listdir(d)))
        finally:
            shutil.rmtree(d, ignore_errors=True)
    d = tempfile.mkdtemp(prefix="vossik-test-")
    try:
        code, out, _ = run(path, b"uci\nsetoption name Transcript value off\nisready\nquit\n", d)
        check(re.search(rb"\ninfo string error in uci\(\d+\): Transcript value 'off' is neither "
                        rb"true nor false, it stays true\nreadyok\n", out), "a bad value: %r" % out[-200:])
        check(os.listdir(d) == ["main.out"], "a bad value keeps the transcript")
    finally:
        shutil.rmtree(d, ignore_errors=True)


def test_program_arguments(path):
    d = tempfile.mkdtemp(prefix="vossik-test-")
    try:
        code, out, err = run(path, b"", d, ["--help"])
        check(code == 0 and out.startswith(b"Usage: vossik") and b"--no-transcript" in out
              and err == b"", "--help: %s %r %r" % (code, out[:80], err))
        usage = out
        code, out, err = run(path, b"", d, ["--version"])
        check(code == 0 and re.fullmatch(rb"Vossik Chess Engine\(TK\) \d+\.\d+\n", out)
              and err == b"", "--version: %s %r" % (code, out))
        for arg, shown in ((b"--bogus", "--bogus"), (b"-h", "-h"), (b"e2e4", "e2e4"),
                           (b"--help=1", "--help=1"), (b"x\xffy", "x%sy" % BAD)):
            code, out, err = run(path, b".q\n", d, [arg])
            check(code == 2 and out == b"", "%r: exit %s, output %r" % (arg, code, out[:80]))
            want = "Error in main\\(\\d+\\): unknown argument '%s'\n" % re.escape(shown)
            check(re.fullmatch(want.encode() + re.escape(usage), err), "%r: %r" % (arg, err))
        check(os.listdir(d) == [], "the arguments alone left %s" % os.listdir(d))
        code, out, _ = run(path, b".q\n", d, ["--no-transcript", "--no-transcript"])
        check(code == 0 and b"MARO Interface initialized." in out, "--no-transcript plays")
    finally:
        shutil.rmtree(d, ignore_errors=True)


if __name__ == "__main__":
    harness.configure(sys.argv[2])
    sys.exit(harness.run([test_sessions_are_utf8, test_engines_started_together,
                          test_transcript_switched_off, test_program_arguments], sys.argv[1]))
