#!/usr/bin/env python3
"""Saves that cannot destroy: ".p" into a place where the save fails leaves the game saved
there before byte for byte, no temporary file beside it and one message; the game is still
held, and a ".p" elsewhere in the same run writes a file that chess.js reads back (replay.mjs
of tests/frontend/pgn). Exits 77 (skipped) when the table passed but chess.js is missing.

Usage: test_safe_saves.py ENGINE BUILD_DIR
"""
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile

ENGINE = os.path.abspath(sys.argv[1])
REPLAY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pgn", "replay.mjs")
MOVES = "e2e4 e7e5 g1f3 b8c6 f1b5"
PLACED = "r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R"  # after MOVES
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def run(saves, cwd, limit=None):
    """The game of MOVES, then ".p" for each path; returns the output."""
    lines = ["uci", "position startpos moves " + MOVES, "maro"] + [".p " + p for p in saves]
    args = [ENGINE]

    def limited():
        # An injected write failure: files may not grow beyond `limit` bytes.
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    if limit:
        args.append("--no-transcript")
    proc = subprocess.run(args, input="".join(l + "\n" for l in lines + [".q"]).encode(),
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, cwd=cwd, timeout=60,
                          preexec_fn=limited if limit else None)
    check(proc.returncode == 0, "exit code %d" % proc.returncode)
    return proc.stdout.decode("utf-8", "replace")


def small_disk(folder):
    """A full 64 KiB tmpfs at folder (root only); False when none can be mounted."""
    if os.geteuid() != 0 or not shutil.which("mount"):
        return False
    os.mkdir(folder)
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", folder],
                      stderr=subprocess.DEVNULL).returncode != 0:
        os.rmdir(folder)
        return False
    return True


def fill(folder):
    fd = os.open(os.path.join(folder, "filler"), os.O_WRONLY | os.O_CREAT)
    try:
        while os.write(fd, b"x" * 512) > 0:
            pass
    except OSError:
        pass
    os.close(fd)


replay_missing = not shutil.which("node") or not os.path.isdir(
    os.path.join(os.path.dirname(REPLAY), "node_modules", "chess.js"))


def replays(path):
    if replay_missing:
        return
    proc = subprocess.run(["node", REPLAY, path, PLACED, "*"], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, cwd=os.path.dirname(REPLAY), timeout=60)
    check(proc.returncode == 0, "%s reads back: %s" % (path, proc.stdout.decode(errors="replace")))


def with_old_game(folder, old_bytes, mode=0o644):
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "game.pgn")
    with open(path, "wb") as f:
        f.write(old_bytes)
    os.chmod(path, mode)
    return path


def test_saves(top, old_bytes, mounted):
    disk = os.path.join(top, "disk")
    if small_disk(disk):
        mounted.append(disk)
        full = (with_old_game(disk, old_bytes), None, "No space left on device")
        fill(disk)
    else:
        print("no tmpfs can be mounted here: a full disk is injected as a file size limit")
        full = (with_old_game(os.path.join(top, "limited"), old_bytes), 200, "File too large")
    os.mkdir(os.path.join(top, "a-folder"))
    # target, file size limit, the reason the message gives
    cases = [
        full,
        (os.path.join(top, "a-folder"), None, "Is a directory"),
        (with_old_game(os.path.join(top, "ro"), old_bytes, 0o444), None, "Permission denied"),
        (os.path.join(top, "missing", "game.pgn"), None, "No such file or directory"),
    ]
    for n, (target, limit, reason) in enumerate(cases):
        elsewhere = os.path.join(top, "elsewhere-%d" % n)
        os.mkdir(elsewhere)
        good = os.path.join(elsewhere, "game.pgn")
        folder = target if os.path.isdir(target) else os.path.dirname(target)
        listed = sorted(os.listdir(folder)) if os.path.isdir(folder) else None
        before = open(target, "rb").read() if os.path.isfile(target) else None
        out = run([target] + ([] if limit else [good]), top, limit)
        said = re.findall(r"Error in console\(\d+\): Cannot save the game in ([^\n]*?): "
                          r"([^\n]*?)\n", out)
        check(said == [(target, reason)], "%s: one message, %s: %r" % (target, reason, said))
        if before is not None:
            check(open(target, "rb").read() == before, "%s: the old game as it was" % target)
        after = sorted(os.listdir(folder)) if os.path.isdir(folder) else None
        check(after == listed, "%s: nothing left beside it: %r" % (target, after))
        if not limit:
            check(("Game saved in " + good) in out, "%s: then saved elsewhere" % target)
            check(os.listdir(elsewhere) == ["game.pgn"], "only the game in %s" % elsewhere)
            replays(good)

    # A save that succeeds replaces the old game through a link, keeping the link and the
    # file's permissions, and leaves nothing else behind.
    real = with_old_game(os.path.join(top, "real"), old_bytes, 0o640)
    link = os.path.join(top, "link.pgn")
    os.symlink(real, link)
    out = run([link], top)
    check(("Game saved in " + link) in out and os.path.islink(link), "saved through the link")
    check(os.listdir(os.path.dirname(real)) == ["game.pgn"], "nothing left beside the file")
    check(os.stat(real).st_mode & 0o777 == 0o640, "the file's permissions are kept")
    replays(real)


with tempfile.TemporaryDirectory() as top:
    old_game = os.path.join(top, "old.pgn")
    run([old_game], top)
    with open(old_game, "rb") as f:
        old_bytes = f.read().replace(b'[Result "*"]', b'[Result "the old game"]')
    mounted = []
    try:
        test_saves(top, old_bytes, mounted)
    finally:
        for folder in mounted:
            subprocess.run(["umount", folder])

if failures:
    print("%d check(s) failed" % len(failures))
    sys.exit(1)
if replay_missing:
    print("SKIP: the saves are safe, but node or chess.js is missing to read them back")
    sys.exit(77)
print("ok")
