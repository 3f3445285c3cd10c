#!/usr/bin/env python3
"""The console dialect on a terminal: the piece glyphs appear as the UTF-8 characters of code
page 437, in the transcript too; a move and the engine's reply.

Usage: test_console_pty.py ENGINE BUILD_DIR
"""
import os
import pty
import select
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import expect as check, expect_summary  # noqa: E402

ENGINE = os.path.abspath(sys.argv[1])

GLYPHS = {
    "pawn": "\u00b0".encode(),   # degree sign
    "bishop": "\u25b2".encode(),  # black up-pointing triangle
    "rook": "\u2565".encode(),    # box drawing down double and horizontal single
    "queen": "\u2666".encode(),   # diamond
    "king": "\u263a".encode(),    # smiling face
}
RAW = b"\xf8\x1e\xd2\x04\x01"


def read_until(fd, marker, seen, timeout=20.0):
    """Reads from the terminal until `marker` appears after position len(seen) at entry."""
    start = len(seen)
    deadline = time.time() + timeout
    while marker not in seen[start:]:
        left = deadline - time.time()
        if left <= 0:
            return False
        ready, _, _ = select.select([fd], [], [], left)
        if not ready:
            continue
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            return False
        if not chunk:
            return False
        seen += chunk
    return True


with tempfile.TemporaryDirectory() as cwd:
    master, slave = pty.openpty()
    proc = subprocess.Popen([ENGINE], stdin=slave, stdout=slave, stderr=slave, cwd=cwd,
                            close_fds=True)
    os.close(slave)
    seen = bytearray()
    try:
        check(read_until(master, b"1. (white)> ", seen), "first prompt on the terminal")
        board = bytes(seen)
        for name, text in GLYPHS.items():
            check(text in board, "%s glyph shown as UTF-8" % name)
        check(not any(b in board for b in RAW), "no raw glyph byte reaches the terminal")
        check("|(\u2565)|(X)|(\u25b2)|(\u2666)|(\u263a)|(\u25b2)|(X)|(\u2565)| 8".encode()
              in board, "black back rank in code page 437 characters")

        os.write(master, b".l1\n")
        check(read_until(master, b"1. (white)> ", seen), "prompt after .l1")
        os.write(master, b"e2e4\n")
        check(read_until(master, b"2. (white)> ", seen), "the engine replied")
        check(b"      |--> My move: " in seen, "reply line on the terminal")
        os.write(master, b".q\n")
        proc.wait(timeout=20)
        check(proc.returncode == 0, "exit code 0 after .q")
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        os.close(master)
    transcript = open(os.path.join(cwd, "main.out"), "rb").read()
    check("|(\u2565)|(X)|(\u25b2)|(\u2666)|(\u263a)|(\u25b2)|(X)|(\u2565)| 8\n".encode()
          in transcript, "the transcript holds the glyphs as on the terminal")
    check(not any(b in transcript for b in RAW), "no raw glyph byte in the transcript")

sys.exit(expect_summary())
