#!/usr/bin/env python3
"""Games saved by the console with ".p" are read back by chess.js (replay.mjs beside this
file): their moves replay, from the FEN tag for a set-up position, to the final position the
engine showed. Exits 77 (skipped) when node or chess.js is missing.

Usage: test_pgn_replay.py ENGINE BUILD_DIR
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

ENGINE = os.path.abspath(sys.argv[1])
HERE = os.path.dirname(os.path.abspath(__file__))
REPLAY = os.path.join(HERE, "replay.mjs")
failures = []

if not shutil.which("node"):
    print("SKIP: node is not installed")
    sys.exit(77)
if not os.path.isdir(os.path.join(HERE, "node_modules", "chess.js")):
    print("SKIP: chess.js is missing; run npm install in tests/frontend/pgn")
    sys.exit(77)

# The glyphs of either encoding, raw code page 437 bytes or UTF-8.
GLYPHS = {b"\xf8": "p", "\u00b0".encode(): "p", b"X": "n", b"\x1e": "b", "\u25b2".encode(): "b",
          b"\xd2": "r", "\u2565".encode(): "r", b"\x04": "q", "\u2666".encode(): "q",
          b"\x01": "k", "\u263a".encode(): "k"}
ROW = re.compile(rb"^\|(.*)\| ([1-8])$", re.M)
RANK8 = re.compile(rb"^\|.*\| 8$", re.M)


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def placement(diagram):
    """The first field of a FEN for the first diagram in the text."""
    rows = ROW.findall(diagram)[:8]
    assert [r[1] for r in rows] == [b"8", b"7", b"6", b"5", b"4", b"3", b"2", b"1"], diagram
    fen = []
    for cells, _ in rows:
        text, blanks = "", 0
        for cell in cells.split(b"|"):
            if cell == b"   ":
                blanks += 1
                continue
            letter = GLYPHS[cell[1:-1]]
            text += (str(blanks) if blanks else "") + (letter if cell[:1] == b"(" else letter.upper())
            blanks = 0
        fen.append(text + (str(blanks) if blanks else ""))
    return "/".join(fen)


def run(lines, cwd):
    data = "".join(l + "\n" for l in lines).encode()
    return subprocess.run([ENGINE], input=data, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          cwd=cwd, timeout=120).stdout


def shown_after_save(out, name, at_end):
    """The position the engine showed with the save: the final board before an end-of-game
    save, the next diagram after a save during the game."""
    marker = b"Game saved in " + name.encode()
    check(marker in out, "%s saved" % name)
    before, _, after = out.partition(marker)
    if not at_end:
        return placement(after)
    return placement(before[[m.start() for m in RANK8.finditer(before)][-1]:])


def replays(cwd, name, shown, result):
    proc = subprocess.run(["node", REPLAY, os.path.join(cwd, name), shown, result],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, cwd=HERE, timeout=60)
    print(proc.stdout.decode(errors="replace").rstrip())
    check(proc.returncode == 0, "%s replays to the position shown (%d)" % (name, proc.returncode))


with tempfile.TemporaryDirectory() as cwd:
    # Games saved during play ("*"); moves the position refuses are skipped by the console.
    games = [
        ("opening.pgn", [".l2", "e4", "Nf3", "Lc4", "O-O", "d4", "Sc3", "Qe2", "exd5"]),
        ("rivals.pgn", [".l2", ".f 4k3/8/8/8/8/8/8/R4RK1 w - - 0 20", "Rae1+", "Rf7", "Ra1"]),
        ("black.pgn", [".l2", ".f 4k3/8/8/8/8/8/4P3/4K3 b - - 0 20", "Kd7", "Kc7", "Kb6"]),
        ("promotion.pgn", [".l2", ".f 8/P3k3/8/8/8/8/8/4K3 w - - 0 1", "a8=Q"]),
        ("as-black.pgn", [".l2", ".b", "e5", "Nc6", "Sf6", "d6"]),
    ]
    for name, lines in games:
        out = run(lines + [".p " + name, ".q"], cwd)
        replays(cwd, name, shown_after_save(out, name, False), "*")

    # The default file name, in the working directory.
    before = set(os.listdir(cwd))
    out = run([".l1", "d4", ".p", ".q"], cwd)
    made = sorted(set(os.listdir(cwd)) - before)
    check(len(made) == 1 and re.fullmatch(r"vossik-\d{8}-\d{6}\.pgn", made[0]),
          "one file of the default name: %r" % made)
    if len(made) == 1:
        replays(cwd, made[0], shown_after_save(out, made[0], False), "*")

    # Asked for with ".p", the finished game is saved again at its end with its result.
    out = run([".l2", ".f kr6/8/8/8/8/8/P5PP/7K w - - 0 1", ".p won.pgn", "a3", ".q"], cwd)
    check(out.count(b"Game saved in won.pgn") == 2, "saved on .p and again at the mate")
    replays(cwd, "won.pgn", shown_after_save(out.replace(b"Game saved in won.pgn", b"", 1),
                                             "won.pgn", True), "0-1")
    out = run([".f 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", ".p lost.pgn", "Ra8", ".q"], cwd)
    replays(cwd, "lost.pgn", shown_after_save(out.replace(b"Game saved in lost.pgn", b"", 1),
                                              "lost.pgn", True), "1-0")

    # Not asked for: no file appears at a game end.
    before = set(os.listdir(cwd))
    out = run([".l2", ".f kr6/8/8/8/8/8/P5PP/7K w - - 0 1", "a3", ".q"], cwd)
    check(b"White checkmated!" in out and set(os.listdir(cwd)) == before,
          "no file at a game end without .p")

if failures:
    print("%d check(s) failed" % len(failures))
    sys.exit(1)
print("ok")
