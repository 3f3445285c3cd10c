#!/usr/bin/env python3
"""Vossik in pychess, a GUI that reads an engine's output as strict UTF-8.

Usage: test_second_gui.py ENGINE BUILD_DIR

Runs the code of Debian's pychess package without a window, under the interpreter that
package runs on: the check its "add engine" dialog makes, its engine discovery (which
reads the id and option lines), then a short game through its UCI engine class against
glaurung, Vossik playing White. Fails when pychess refuses the engine, cannot decode a
line of it, the engine dies, plays a move pychess rejects, loses on time or stalls.
Files land in BUILD_DIR/second-gui/. Skips (exit 77) when pychess or glaurung is missing.
"""
import os
import shutil
import subprocess
import sys
import time

SKIP = 77
SEARCH_PATH = os.environ.get("PATH", "") + os.pathsep + "/usr/games"
SECONDS, GAIN = 15, 0.5  # each side's clock
MAX_PLIES = 80  # then the game is adjudicated a draw
LONGEST_MOVE = SECONDS / 2  # no sound budget spends half the clock on one move
GAME_BUDGET = 2 * (SECONDS + GAIN * MAX_PLIES / 2) + 30
BUDGET = GAME_BUDGET + 60  # the whole run, discovery included


def find_pychess(launcher):
    """(interpreter, package folder) of an installed pychess, or what is wrong with it."""
    with open(launcher, errors="replace") as f:
        first = f.readline()
    interpreter = first[2:].strip().split()[0] if first.startswith("#!") else ""
    if not os.access(interpreter, os.X_OK):
        return None, "pychess's interpreter %r is missing" % interpreter
    probe = subprocess.run(
        [interpreter, "-c", "import os, pychess; print(os.path.dirname(pychess.__file__))"],
        capture_output=True, text=True)
    if probe.returncode != 0:
        return None, "pychess's Python package does not import: " + probe.stderr.strip()[-300:]
    return (interpreter, probe.stdout.strip()), None


def outside(engine, build):
    launcher = shutil.which("pychess", path=SEARCH_PATH)
    peer = shutil.which("glaurung", path=SEARCH_PATH)
    if not launcher or not peer:
        print("skipped: %s is not installed (tests/gui/ci-install.sh installs it)"
              % ("pychess" if not launcher else "glaurung"))
        return SKIP
    found, broken = find_pychess(launcher)
    if broken:
        print("FAIL: pychess is installed but cannot run: " + broken)
        return 1
    interpreter, package = found
    root = os.path.join(build, "second-gui")
    shutil.rmtree(root, ignore_errors=True)
    home = os.path.join(root, "home")
    os.makedirs(home)
    # pychess starts an engine in the folder it lives in: a link of its own keeps the
    # transcript out of the build folder
    engine_dir = os.path.join(root, "engine")
    os.makedirs(engine_dir)
    link = os.path.join(engine_dir, "vossik")
    os.symlink(os.path.abspath(engine), link)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CACHE_HOME=os.path.join(home, "cache"), LANG="C.UTF-8", LC_ALL="C.UTF-8",
               PYTHONUNBUFFERED="1", PATH="/usr/bin:/bin")  # no other engines to detect
    env.pop("PYTHONPATH", None)
    sanitizer = "log_path=" + os.path.join(root, "sanitizer")
    for var in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
        env[var] = (env[var] + ":" if env.get(var) else "") + sanitizer
    env.pop("DISPLAY", None)
    print("pychess from %s under %s" % (package, interpreter))
    started = time.time()
    child = subprocess.Popen([interpreter, os.path.abspath(__file__), "--inside", link, peer,
                              root], env=env, cwd=root, start_new_session=True)
    try:
        code = child.wait(timeout=BUDGET)
    except subprocess.TimeoutExpired:
        os.killpg(child.pid, 9)
        child.wait()
        print("FAIL: stalled: no end after %d s" % BUDGET)
        code = 1
    else:
        try:
            os.killpg(child.pid, 9)  # engines pychess left behind
        except ProcessLookupError:
            pass
    print("total %.0f s" % (time.time() - started))
    return code


# ---- below runs inside pychess's interpreter ------------------------------------------


class Tee:
    """Keeps what pychess prints (it reports undecodable engine lines that way)."""

    def __init__(self, stream):
        self.stream, self.text = stream, []

    def write(self, text):
        self.text.append(text)
        return self.stream.write(text)

    def flush(self):
        self.stream.flush()


def inside(engine, peer, root):
    import asyncio
    import builtins
    import contextlib
    import logging

    import gi

    gi.require_version("Gtk", "3.0")  # as pychess's launcher does
    builtins.__dict__.setdefault("_", str)  # pychess expects gettext installed
    from pychess.System import conf
    from pychess.Players import engineNest
    from pychess.Utils import const
    from pychess.Utils.GameModel import GameModel
    from pychess.Utils.TimeModel import TimeModel
    from pychess.Variants.normal import NormalBoard

    conf.set("book_depth_max", 0)  # every move from the engines, none from the book
    problems = []
    tee = Tee(sys.stdout)
    from gi.repository import GLib

    logging.getLogger().setLevel(logging.DEBUG)  # pychess logs every engine line then
    loop = asyncio.SelectorEventLoop()
    asyncio.set_event_loop(loop)
    context = GLib.MainContext.default()

    def glib_update():
        # pychess's clock (and so its flag call) runs on GLib timeouts; its launcher
        # pumps them the same way
        while context.pending():
            context.iteration(False)
        loop.call_later(0.01, glib_update)

    glib_update()
    # pychess's own slips (tasks it drops, a cancel() that fails on this Python) are
    # kept apart from the verdict and shown at the end
    slips = []
    loop.set_exception_handler(lambda loop_, context: slips.append(context.get("message")))
    with contextlib.redirect_stdout(tee):
        # the add-engine dialog refuses an engine unless this holds (and on any exception)
        try:
            accepted = engineNest.is_uci([engine])
        except Exception as err:
            accepted = False
            problems.append("the add-engine check raised %s: %s" % (type(err).__name__, err))
        print("add-engine check: %s" % ("accepted" if accepted else "refused"))
        if not accepted:
            problems.append("pychess refuses to add the engine")
        else:
            loop.run_until_complete(discover_and_play(
                engineNest.discoverer, engine, peer, problems, const, GameModel, TimeModel,
                NormalBoard))
    undecoded = [line for line in "".join(tee.text).splitlines()
                 if line.startswith("UnicodeError while decoding")]
    if undecoded:
        problems.append("pychess could not decode %d lines of the engines, the first: %s"
                        % (len(undecoded), undecoded[0]))
    for entry in sorted(os.listdir(root)):
        if entry.startswith("sanitizer"):
            with open(os.path.join(root, entry), errors="replace") as f:
                problems.append("sanitizer report %s:\n%s" % (entry, f.read()[:3000]))
    logs = os.path.join(os.environ["XDG_DATA_HOME"], "pychess")
    if slips:
        print("pychess's own errors (not counted): " + "; ".join(sorted(set(slips))))
    for problem in problems:
        print("FAIL: " + problem)
    print("pychess log: %s" % logs)
    print("1 passed, 0 failed" if not problems else "0 passed, 1 failed")
    return 1 if problems else 0


async def discover_and_play(discoverer, engine, peer, problems, const, GameModel, TimeModel,
                            NormalBoard):
    import asyncio

    for command in (engine, peer):
        discoverer.addEngine(os.path.basename(command), command, "uci", None, None)
    finished = asyncio.Event()
    failed = []
    discoverer.connect("engine_failed", lambda d, name, e: failed.append(name))
    discoverer.connect("all_engines_discovered", lambda d: finished.set())
    discoverer.discover()
    try:
        await asyncio.wait_for(finished.wait(), 30)
    except asyncio.TimeoutError:
        problems.append("stalled: engine discovery had no end after 30 s")
        return
    vossik = discoverer.getEngineByName(os.path.basename(engine))
    glaurung = discoverer.getEngineByName(os.path.basename(peer))
    ours = [name for name in failed if name in (os.path.basename(engine),
                                                os.path.basename(peer))]
    if ours or vossik is None or glaurung is None:
        problems.append("engine discovery failed for %s" % (ours or "an engine"))
        return
    options = [option["name"] for option in vossik.get("options", [])]
    print("discovered %s: options %s" % (vossik["name"], ", ".join(options)))
    if "Hash" not in options:
        problems.append("discovery read no Hash option: %s" % options)

    # pondering off: pychess wastes glaurung's clock on ponder misses; glaurung a level
    # down, on which pychess shows it a shorter clock, since it flags on a busy machine
    white = await discoverer.initPlayerEngine(vossik, const.WHITE, 20, NormalBoard,
                                              SECONDS, GAIN, forcePonderOff=True)
    black = await discoverer.initPlayerEngine(glaurung, const.BLACK, 18, NormalBoard,
                                              SECONDS, GAIN, forcePonderOff=True)
    game = GameModel(TimeModel(SECONDS, GAIN))
    game.setPlayers([white, black])
    ended = asyncio.Event()
    last = [time.time()]
    longest = [0.0]

    def moved(model, ply):
        now = time.time()
        if ply % 2 == 1:  # White's, Vossik's, move
            longest[0] = max(longest[0], now - last[0])
            if now - last[0] > LONGEST_MOVE:
                problems.append("stalled: %.1f s on move %d" % (now - last[0], ply // 2 + 1))
        last[0] = now
        if ply >= MAX_PLIES:
            # once the game loop waits for the next move, as an adjudication from the menu
            asyncio.get_event_loop().call_soon(model.end, const.DRAW,
                                               const.DRAW_ADJUDICATION)

    game.connect("game_changed", moved)
    game.connect("game_ended", lambda model, reason: ended.set())
    game.start()
    deadline = time.time() + GAME_BUDGET
    # a move pychess rejects leaves its game loop waiting for ever, so it is watched here
    while not ended.is_set() and not white.invalid_move and time.time() < deadline:
        await asyncio.sleep(0.2)
    moves = " ".join(white._moveToUCI(board, move) for board, move in zip(game.boards, game.moves))
    reason = reason_name(const, game.reason)
    print("game: %d plies, %s %s; Vossik's longest move %.1f s"
          % (len(game.moves), const.reprResult[game.status], reason, longest[0]))
    print("moves: " + moves)
    if white.invalid_move:
        problems.append("pychess rejected Vossik's move %r" % white.invalid_move)
    elif not ended.is_set():
        problems.append("stalled: the game had no end after %d s" % GAME_BUDGET)
    elif game.reason in (const.WHITE_ENGINE_DIED, const.BLACK_ENGINE_DIED):
        problems.append("an engine died (%s)" % reason)
    elif game.reason == const.WON_CALLFLAG and game.status == const.BLACKWON:
        problems.append("Vossik lost on time")
    elif reason not in RULE_ENDS:
        problems.append("the game did not end by the rules: %s" % reason)
    if len(game.moves) < 20:
        problems.append("the game ended after %d plies" % len(game.moves))
    for player in (white, black):
        player.kill(const.UNKNOWN_REASON)  # pychess's own end() fails before it gets here
    await asyncio.sleep(0.5)  # lets the engines' "quit" go out


# how a game may end; DRAW_ADJUDICATION is the move limit, WON_CALLFLAG a flag call
RULE_ENDS = ("WON_MATE", "DRAW_STALEMATE", "DRAW_REPETITION", "DRAW_50MOVES",
             "DRAW_INSUFFICIENT", "DRAW_ADJUDICATION", "WON_CALLFLAG", "DRAW_CALLFLAG")


def reason_name(const, reason):
    names = [n for n in dir(const) if getattr(const, n) == reason
             and (n.startswith(("WON_", "DRAW_")) or n.endswith(("_DIED", "_REASON")))]
    return names[0] if names else str(reason)


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "--inside":
        return inside(*sys.argv[2:])
    if len(sys.argv) < 3:
        print("usage: test_second_gui.py ENGINE BUILD_DIR")
        return 2
    return outside(sys.argv[1], os.path.abspath(sys.argv[2]))


if __name__ == "__main__":
    sys.exit(main())
