#!/usr/bin/env python3
"""Whole games of Vossik in a real GUI: xboard under Xvfb, Vossik behind polyglot.

Usage: test_gui_games.py ENGINE BUILD_DIR [--screenshot PNG] [--only GAME]

Five games run side by side, each with its own X server and xboard: two of one minute
sudden death and two of 30 s + 1 s, against fairymax (xboard protocol) and glaurung (UCI
through polyglot), and one of 30 s + 1 s with pondering on against fairymax. In the fourth game
Vossik runs in a directory it cannot write, so it plays without its transcript. Every
PGN comment of Vossik's shows the last score it reported for the move, and no bound. A game passes when it ends by mate, a draw rule or an
xboard adjudication (or the peer resigns or forfeits on time), xboard refused no move of
Vossik's, Vossik never lost on time, answered every "go", reported no protocol error and
left cleanly on "quit". Games, logs and a screenshot land in BUILD_DIR/gui-games/.
Skips (exit 77, which ctest reports as skipped) when xboard, polyglot, Xvfb, xwd or a peer
engine is missing, and names what is missing.
"""
import os
import re
import shutil
import statistics
import struct
import subprocess
import sys
import time
import zlib

SEARCH_PATH = os.environ.get("PATH", "") + os.pathsep + "/usr/games"

# name, Vossik plays White, peer, xboard -tc, -inc, read-only working directory, pondering
GAMES = [
    ("sd-fairymax", True, "fairymax", "1", 0, False, False),
    ("sd-glaurung", False, "glaurung", "1", 0, False, False),
    ("inc-fairymax", False, "fairymax", "0:30", 1, False, False),
    ("inc-glaurung-ro", True, "glaurung", "0:30", 1, True, False),
    # with an increment: ponder misses cost a stop and a new go on a loaded machine
    ("ponder-fairymax", True, "fairymax", "0:30", 1, False, True),
]
SCREENSHOT_GAME = "sd-fairymax"
MAX_MOVES = 50  # xboard adjudicates a draw after this many moves
SLACK_SECONDS = 45
SKIPPED = 77  # the exit code ctest counts as a skip

# What xboard adjudicates and what the engines (or polyglot for them) may claim; xboard
# checks every claim (-testClaims), a false one ends as "False ... claim".
RULE_ENDS = re.compile(
    r"^(Xboard adjudication|XBoard adjudication|White mates|Black mates|Stalemate"
    r"|Draw claim|Draw by repetition|Draw by fifty[- ]move rule|Draw by insufficient material)"
)
PEER_ENDS = re.compile(r"^(White|Black) (resigns|wins on time)$")


def find(tool):
    return shutil.which(tool, path=SEARCH_PATH)


def tc_seconds(tc):
    minutes, _, seconds = tc.partition(":")
    return int(minutes) * 60 + int(seconds or 0)


def start_xvfb(log_path, size="1280x1024x24"):
    """An X server on a free display; returns (process, display)."""
    read_end, write_end = os.pipe()
    with open(log_path, "w") as log:
        proc = subprocess.Popen(
            [find("Xvfb"), "-displayfd", str(write_end), "-screen", "0", size, "-nolisten",
             "tcp", "-br"], stdout=log, stderr=log, pass_fds=(write_end,))
    os.close(write_end)
    number = b""
    deadline = time.time() + 20
    while not number.endswith(b"\n") and time.time() < deadline:
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    if not number.strip().isdigit():
        proc.kill()
        raise RuntimeError("Xvfb gave no display number, see " + log_path)
    return proc, ":" + number.strip().decode()


def readonly_runner(directory):
    """Shell text that runs "$@" inside DIRECTORY, which the command cannot write.

    root writes anywhere, so root gets a read-only bind mount in a mount namespace of its
    own (or the nobody account); everybody else a directory without write permission.
    The first way that a probe confirms is taken."""
    os.chmod(directory, 0o555)
    quoted = "'" + directory.replace("'", "'\\''") + "'"
    ways = []
    if os.geteuid() == 0:
        if find("unshare"):
            ways.append("exec unshare -m sh -c 'mount --bind -o ro \"$0\" \"$0\" && cd \"$0\""
                        " && exec \"$@\"' " + quoted + ' "$@"')
        if find("setpriv"):
            ways.append("exec setpriv --reuid=65534 --regid=65534 --clear-groups sh -c"
                        " 'cd \"$0\" && exec \"$@\"' " + quoted + ' "$@"')
    else:
        ways.append("cd " + quoted + ' && exec "$@"')
    for way in ways:
        probe = subprocess.run(
            ["sh", "-c", way, "runner", "sh", "-c",
             'touch probe 2>/dev/null; test ! -e probe && test -x "$0"', ENGINE],
            capture_output=True)
        if probe.returncode == 0 and not os.path.exists(os.path.join(directory, "probe")):
            return way
    return None


def write_script(path, text):
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + text + "\n")
    os.chmod(path, 0o755)


def polyglot_ini(path, name, command, directory, log):
    with open(path, "w") as f:
        f.write("[PolyGlot]\nEngineName = %s\nEngineCommand = %s\nEngineDir = %s\n"
                "Log = true\nLogFile = %s\nResign = false\nBook = false\n[Engine]\n"
                % (name, command, directory, log))


class Game:
    def __init__(self, setup, root):
        (self.name, self.vossik_white, self.peer, self.tc, self.inc, self.readonly,
         self.ponder) = setup
        self.dir = os.path.join(root, self.name)
        os.makedirs(self.dir)
        self.pgn = os.path.join(self.dir, "game.pgn")
        self.debug = os.path.join(self.dir, "xboard.debug")
        self.vossik_log = os.path.join(self.dir, "polyglot-vossik.log")
        self.workdir = os.path.join(self.dir, "vossik-wd")
        os.makedirs(self.workdir)
        self.problems = []
        self.shot = None
        self.shot_moves = 0
        self.ended = None

    def budget(self):
        return 2 * (tc_seconds(self.tc) + MAX_MOVES * self.inc) + SLACK_SECONDS

    def start(self):
        command = ENGINE
        if self.readonly:
            way = readonly_runner(self.workdir)
            if way is None:
                raise RuntimeError("no way to make a directory unwritable for the engine")
            runner = os.path.join(self.dir, "readonly-runner.sh")
            write_script(runner, way)
            command = os.path.join(self.dir, "vossik-readonly.sh")
            write_script(command, "exec '%s' '%s'" % (runner, ENGINE))
        ini = os.path.join(self.dir, "vossik.ini")
        polyglot_ini(ini, "Vossik", command, self.workdir, self.vossik_log)
        vossik_cp = find("polyglot") + " " + ini
        if self.peer == "glaurung":
            peer_dir = os.path.join(self.dir, "glaurung-wd")
            os.makedirs(peer_dir)
            peer_ini = os.path.join(self.dir, "glaurung.ini")
            polyglot_ini(peer_ini, "Glaurung", find("glaurung"), peer_dir,
                         os.path.join(self.dir, "polyglot-glaurung.log"))
            peer_cp = find("polyglot") + " " + peer_ini
        else:
            peer_dir = os.path.join(self.dir, "fairymax-wd")
            os.makedirs(peer_dir)
            peer_cp = find("fairymax")
        first, second = (vossik_cp, peer_cp) if self.vossik_white else (peer_cp, vossik_cp)
        # polyglot itself runs in the game's folder and starts its engine in EngineDir
        if self.peer == "glaurung":
            peer_dir = self.dir
        first_dir, second_dir = ((self.dir, peer_dir) if self.vossik_white
                                 else (peer_dir, self.dir))
        self.xvfb, display = start_xvfb(os.path.join(self.dir, "xvfb.log"))
        home = os.path.join(self.dir, "home")
        os.makedirs(home)
        env = dict(os.environ, DISPLAY=display, HOME=home)
        sanitizer = "log_path=" + os.path.join(self.dir, "sanitizer")
        for var in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
            env[var] = (env[var] + ":" if env.get(var) else "") + sanitizer
        self.display = display
        args = [
            find("xboard"), "-fcp", first, "-fd", first_dir, "-scp", second, "-sd", second_dir,
            "-mg", "1", "-tc", self.tc, "-inc", str(self.inc), "-sgf", self.pgn,
            "-debug", "-nameOfDebugFile", self.debug, "-autoCallFlag", "true",
            "-ponderNextMove", "true" if self.ponder else "false", "-popupExitMessage", "false",
            "-saveSettingsOnExit", "false", "-soundProgram", "true", "-defaultHashSize", "16",
            "-adjudicateDrawMoves", str(MAX_MOVES), "-adjudicateLossThreshold", "-1500",
            "-checkMates", "true", "-testClaims", "true", "-materialDraws", "true",
            "-trivialDraws", "true", "-ruleMoves", "50", "-repeatsToDraw", "3",
            "-showCoords", "true", "-size", "medium",
            # fairymax 5.0b crashes on the "computer" command
            "-firstComputerString", "", "-secondComputerString", "",
        ]
        self.out = open(os.path.join(self.dir, "xboard.out"), "w")
        self.started = time.time()
        self.proc = subprocess.Popen(args, cwd=self.dir, env=env, stdout=self.out,
                                     stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                     start_new_session=True)

    def vossik_moves(self):
        try:
            with open(self.vossik_log, errors="replace") as f:
                return f.read().count("Engine->Adapter: bestmove")
        except OSError:
            return 0

    def maybe_screenshot(self):
        """Keeps a capture of the screen after each of Vossik's moves 3 to 12."""
        moves = self.vossik_moves()
        if moves <= self.shot_moves or moves < 3 or moves > 12:
            return
        grab = subprocess.run([find("xwd"), "-root", "-silent", "-display", self.display],
                              capture_output=True)
        if grab.returncode == 0 and grab.stdout:
            self.shot, self.shot_moves = grab.stdout, moves

    def finished(self):
        if self.ended is None and self.proc.poll() is not None:
            self.ended = time.time()
        return self.ended is not None

    def stop(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, 9)
            self.proc.wait()
        self.out.close()
        self.xvfb.terminate()
        self.xvfb.wait()
        self.duration = (self.ended or time.time()) - self.started

    def check(self):
        fail = self.problems.append
        if self.proc.returncode != 0:
            fail("xboard ended with code %s" % self.proc.returncode)
        vossik_colour = "White" if self.vossik_white else "Black"
        try:
            with open(self.pgn, errors="replace") as f:
                pgn = f.read()
        except OSError:
            pgn = ""
        self.pgn_text = pgn
        results = re.findall(r"\{([^{}]*)\}\s*(1-0|0-1|1/2-1/2|\*)\s*$", pgn)
        moves = re.findall(r"(\d+)\.\s", pgn)
        self.moves = int(moves[-1]) if moves else 0
        if len(results) != 1:
            fail("no finished game in the PGN")
            self.result = "?"
        else:
            reason, score = results[0]
            self.result = "%s {%s}" % (score, reason)
            peer_end = PEER_ENDS.match(reason)
            if score == "*":
                fail("game unfinished: %s" % reason)
            elif peer_end:
                loser = peer_end.group(1) if peer_end.group(2) == "resigns" else (
                    "Black" if peer_end.group(1) == "White" else "White")
                if loser == vossik_colour:
                    fail("Vossik %s: %s" % ("lost on time" if "time" in reason
                                            else "resigned", reason))
            elif not RULE_ENDS.match(reason):
                fail("game not ended by the rules: {%s} %s" % (reason, score))
        self.check_debug()
        self.check_polyglot()
        self.check_scores(pgn)
        self.check_transcript()
        for entry in sorted(os.listdir(self.dir)):
            if entry.startswith("sanitizer"):
                with open(os.path.join(self.dir, entry), errors="replace") as f:
                    fail("sanitizer report %s:\n%s" % (entry, f.read()[:3000]))

    def check_debug(self):
        """xboard's own complaints about a move or an engine."""
        try:
            with open(self.debug, errors="replace") as f:
                lines = f.read().splitlines()
        except OSError:
            self.problems.append("no xboard debug file")
            return
        for line in lines:
            if re.match(r"^\d+ [<>](first|second)", line):
                continue  # the engines' own lines
            if re.search(r"Illegal move|Forfeit|False (win|draw|illegal)|exited unexp", line):
                self.problems.append("xboard: " + line.strip())

    def check_polyglot(self):
        try:
            with open(self.vossik_log, errors="replace") as f:
                lines = f.read().splitlines()
        except OSError:
            self.problems.append("no polyglot log for Vossik")
            return
        own = "wtime" if self.vossik_white else "btime"
        go_at = None
        clock = 0
        pondering = False
        stale = 0  # bestmoves still owed by ponder searches that "stop" ended
        last_score = None  # the last info line with a score since the go
        self.thinks = []
        self.last_scores = []  # per move made
        self.ponder_misses = 0
        worst = 0.0
        transcript_reports = 0
        for line in lines:
            stamp, _, text = line.partition(" ")
            try:
                t = float(stamp)
            except ValueError:
                continue
            if self.readonly and re.match(r"Engine->Adapter: info string error in io\(\d+\): "
                                          r"The transcript main\.out cannot be opened: ", text):
                transcript_reports += 1  # said once, the game goes on
            elif text.startswith("Engine->Adapter: info string error") or re.search(
                    r"(?i)illegal (engine )?move", text):
                self.problems.append("polyglot log: " + line)
            if text.startswith("Adapter->Engine: go"):
                if go_at is not None:
                    self.problems.append("a second go before bestmove: " + line)
                go_at, last_score = t, None
                # a ponder search thinks on the partner's clock until the ponderhit
                pondering = " ponder" in text
                found = re.search(own + r" (\d+)", text)
                clock = int(found.group(1)) / 1000.0 if found else 0
            elif text.startswith("Adapter->Engine: ponderhit"):
                if not pondering:
                    self.problems.append("ponderhit without a ponder search: " + line)
                go_at, pondering = t, False
            elif text.startswith("Adapter->Engine: stop") and pondering:
                # the partner played another move: the answer to come is not played
                stale, go_at, pondering = stale + 1, None, False
            elif text.startswith("Engine->Adapter: info") and " score " in text and not stale:
                last_score = text
            elif text.startswith("Engine->Adapter: bestmove"):
                if stale:
                    stale -= 1
                    self.ponder_misses += 1
                    continue
                if go_at is None:
                    self.problems.append("bestmove without go: " + line)
                    continue
                think = t - go_at
                self.thinks.append(think)
                self.last_scores.append(last_score)
                if last_score and "bound" in last_score:
                    self.problems.append("a bound is the move's value: " + last_score)
                if clock:
                    worst = max(worst, think / clock)
                    # no sound budget takes more than half the clock on one move
                    if think > clock / 2 + 0.5:
                        self.problems.append("stalled: %.1f s on one move with %.1f s on its"
                                             " clock (%s)" % (think, clock, line))
                go_at = None
        self.worst_share = worst
        if self.readonly and transcript_reports != 1:
            self.problems.append("%d reports of the missing transcript, not one" % transcript_reports)
        if go_at is not None:
            self.problems.append("last go got no bestmove (stalled)")
        if len(self.thinks) < 3:
            self.problems.append("Vossik made only %d moves" % len(self.thinks))
        if not any(line.endswith("POLYGLOT Child exited with status 0.") for line in lines):
            self.problems.append("engine did not leave cleanly: " + " | ".join(lines[-4:]))

    def check_scores(self, pgn):
        """Each of Vossik's PGN comments shows the last score it reported for the move:
        a mate in the GUI's mate form (100000 + N, shown as 1000.0N), never as centipawns."""
        values = re.findall(r"\{([+-]?\d+\.\d+)/\d+[^}]*\}", pgn)
        own = values[0 if self.vossik_white else 1::2]
        for k, (shown, line) in enumerate(zip(own, getattr(self, "last_scores", []))):
            found = re.search(r" score (cp|mate) (-?\d+)", line or "")
            if not found:
                continue
            kind, n = found.group(1), int(found.group(2))
            value = float(shown)
            right = (abs(value) >= 1000 and value * n > 0 and round(abs(value) * 100) - 100000
                     == abs(n)) if kind == "mate" else abs(value * 100 - n) < 0.51
            if not right:
                self.problems.append("move %d: PGN value %s for '%s'" % (k + 1, shown, line))
        self.mates_shown = sum(1 for line in getattr(self, "last_scores", [])
                               if line and " score mate " in line)

    def check_transcript(self):
        path = os.path.join(self.workdir, "main.out")
        if self.readonly:
            if os.path.exists(path):
                self.problems.append("main.out written in the read-only directory")
            return
        try:
            with open(path, "rb") as f:
                transcript = f.read()
        except OSError:
            self.problems.append("no main.out in the engine's working directory")
            return
        bestmoves = transcript.count(b"\nbestmove ") + transcript.startswith(b"bestmove ")
        if b">>uci\n" not in transcript or bestmoves != len(self.thinks) + self.ponder_misses:
            self.problems.append("main.out has %d bestmove lines for %d moves and %d ponder"
                                 " misses" % (bestmoves, len(self.thinks), self.ponder_misses))
        if not transcript.endswith(b"--- normal process shutdown ---"):
            self.problems.append("main.out lacks the shutdown line: %r" % transcript[-60:])

    def summary(self):
        white, black = ("Vossik", self.peer) if self.vossik_white else (self.peer, "Vossik")
        thinks = self.thinks if getattr(self, "thinks", None) else [0.0]
        return ("%-16s %s-%s %s+%d%s: %s after %d moves, %.0f s; Vossik %d moves, think "
                "median %.2f s, max %.2f s (%.0f%% of its clock at most)%s"
                % (self.name, white, black, self.tc, self.inc,
                   " (read-only dir)" if self.readonly else "", self.result, self.moves,
                   self.duration, len(getattr(self, "thinks", [])), statistics.median(thinks),
                   max(thinks), 100 * getattr(self, "worst_share", 0),
                   "; pondering, %d misses, %d moves scored as mates"
                   % (self.ponder_misses, getattr(self, "mates_shown", 0))
                   if self.ponder else ""))


def xwd_to_png(xwd, path):
    """Converts a 24/32-bit TrueColor xwd dump to PNG, cropped to what is not black."""
    fields = struct.unpack(">25I", xwd[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bpp, stride = fields[7], fields[11], fields[12]
    masks = fields[14:17]
    ncolors = fields[19]
    if bpp != 32:
        raise ValueError("unsupported xwd depth %d" % bpp)
    data = xwd[header_size + 12 * ncolors:]
    order = "little" if byte_order == 0 else "big"
    shifts = [(m & -m).bit_length() - 1 for m in masks]
    offsets = [s // 8 if order == "little" else 3 - s // 8 for s in shifts]
    rows = []
    for y in range(height):
        line = data[y * stride:y * stride + 4 * width]
        rgb = bytearray(3 * width)
        for i, off in enumerate(offsets):
            rgb[i::3] = line[off::4]
        rows.append(bytes(rgb))
    lit = [i for i, r in enumerate(rows) if r.count(0) != len(r)]
    if not lit:
        raise ValueError("the screen is black")
    top, bottom = lit[0], lit[-1] + 1
    left = min(len(r) - len(r.lstrip(b"\0")) for r in rows[top:bottom]) // 3
    right = max(len(r.rstrip(b"\0")) for r in rows[top:bottom]) // 3 + 1
    w, h = right - left, bottom - top
    raw = b"".join(b"\0" + r[3 * left:3 * right] for r in rows[top:bottom])

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    colours = len(set(raw[i:i + 3] for i in range(1, len(raw), 3 * 97)))
    return w, h, colours


def main():
    global ENGINE
    if len(sys.argv) < 3:
        print("usage: test_gui_games.py ENGINE BUILD_DIR [--screenshot PNG]")
        return 2
    ENGINE = os.path.abspath(sys.argv[1])
    build = os.path.abspath(sys.argv[2])
    screenshot = None
    if "--screenshot" in sys.argv:
        screenshot = os.path.abspath(sys.argv[sys.argv.index("--screenshot") + 1])
    missing = [t for t in ("xboard", "polyglot", "Xvfb", "xwd", "fairymax", "glaurung")
               if not find(t)]
    if missing:
        print("skipped: %s not installed (tests/gui/ci-install.sh installs them)"
              % ", ".join(missing))
        return SKIPPED
    root = os.path.join(build, "gui-games")
    if os.path.isdir(root):
        for dirpath, dirnames, _ in os.walk(root):
            for d in dirnames:
                os.chmod(os.path.join(dirpath, d), 0o755)
        shutil.rmtree(root)
    os.makedirs(root)

    only = sys.argv[sys.argv.index("--only") + 1] if "--only" in sys.argv else None
    games = [Game(setup, root) for setup in GAMES if only in (None, setup[0])]
    started = time.time()
    try:
        for game in games:
            game.start()
        while True:
            running = [g for g in games if not g.finished()]
            if not running:
                break
            for game in running:
                if game.name == SCREENSHOT_GAME:
                    game.maybe_screenshot()
                if time.time() - game.started > game.budget():
                    game.problems.append("stalled: no result after %d s" % game.budget())
                    os.killpg(game.proc.pid, 9)
            time.sleep(0.5)
    finally:
        for game in games:
            if hasattr(game, "proc"):
                game.stop()

    with open(os.path.join(root, "games.pgn"), "w") as all_games:
        for game in games:
            game.check()
            all_games.write(game.pgn_text)
    failed = 0
    for game in games:
        print(game.summary())
        for problem in game.problems:
            print("  FAIL: " + problem)
        failed += bool(game.problems)

    shot_game = next((g for g in games if g.name == SCREENSHOT_GAME), None)
    if shot_game is None:
        pass
    elif shot_game.shot is None:
        print("  FAIL: no screenshot of the board was taken")
        failed += 1
    else:
        png = screenshot or os.path.join(root, "xboard.png")
        w, h, colours = xwd_to_png(shot_game.shot, png)
        print("screenshot after Vossik's move %d: %s (%dx%d)" % (shot_game.shot_moves, png, w, h))
        if w < 300 or h < 300 or colours < 4:
            print("  FAIL: the screenshot shows no board (%dx%d, %d colours)" % (w, h, colours))
            failed += 1
    print("PGN: %s; total %.0f s" % (os.path.join(root, "games.pgn"), time.time() - started))
    print("%d passed, %d failed" % (len(games) - min(failed, len(games)), failed))
    return 1 if failed else 0


ENGINE = ""
if __name__ == "__main__":
    sys.exit(main())
