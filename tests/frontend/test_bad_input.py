#!/usr/bin/env python3
"""Bad input over pipes. One table: each case sends its bad line(s) to a fresh engine that
holds a known state, checks the whole answer (the report it must give, and nothing else)
and then proves that nothing was lost: the position by a search with a single right answer
or by the console diagram, the options by the next "uci" block, the hash table by a search
that still finds its entries. Every case also counts its bestmove lines: exactly one per go.
A second part: several engines in one directory, and a transcript that cannot be written.

Usage: test_bad_input.py ENGINE_PATH BUILD_DIR"""
import concurrent.futures
import fcntl
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import harness  # noqa: E402
from harness import BESTMOVE, FIRST_PROMPT, MOVE, UCI_BLOCK, Engine, check  # noqa: E402

WHITE_MATES = "k7/8/1K6/8/8/8/8/7R w - - 0 1"  # only h1h8 mates
BLACK_MATES = "7r/8/8/8/8/1k6/8/K7 b - - 0 1"  # only h8h1 mates
REPORT = r"info string error in (?:parse|uci|io)\(\d+\): "
CONSOLE_REPORT = r"Error in (?:parse|io)\(\d+\): "
SEARCH = r"(?:info [^\n]*\n)*bestmove \S+(?: ponder \S+)?\n"  # one search: its info lines and one bestmove
PROMPT = re.compile(r"\n\d+\.(?:\.\.)? \((?:white|black)\)> ")
DIAGRAM = "\n+---+---+---+---+---+---+---+---+\n"


def mates(move):
    """Proof: the position is the one whose only mate in one is move."""
    def proof(e):
        e.send("go depth 2\n")
        m, _ = e.wait_for(BESTMOVE)
        check(m.group(1) == move, "bestmove %s, not %s: the position was lost" % (m.group(1), move))
    return proof


def announces(**changed):
    """Proof: "uci" lists the options with their defaults, but for the changed ones."""
    want = UCI_BLOCK
    for name, value in changed.items():
        want = re.sub(r"(option name %s type spin default )-?\d+" % name, r"\g<1>%s" % value, want)

    def proof(e):
        start = e.mark
        e.send("uci\n")
        e.wait_for("uciok\n")
        check(e.text()[start:e.mark] == want, "uci block:\n%s" % e.text()[start:e.mark])
    return proof


def nodes_of(e, depth):
    start = e.mark
    e.send("position startpos\ngo depth %d\n" % depth)
    e.wait_for(BESTMOVE)
    return int(re.findall(r"^info depth %d .* nodes (\d+) " % depth, e.text()[start:e.mark], re.M)[-1])


def hash_kept(e):
    # The setup searched this once with an empty table; with the entries kept the same
    # search needs far fewer nodes, and after "Clear Hash" exactly as many as the first.
    warm = nodes_of(e, 5)
    check(warm * 2 < e.first_nodes, "table lost: %d nodes again, first %d" % (warm, e.first_nodes))
    e.send("setoption name Clear Hash\n")
    cold = nodes_of(e, 5)
    check(cold == e.first_nodes, "after Clear Hash %d nodes, first %d" % (cold, e.first_nodes))


def hash_setup(e):
    e.first_nodes = nodes_of(e, 5)


def full_width_kept(e):
    # The full-width search, from an empty table, needs the same nodes as before.
    e.send("setoption name Clear Hash\n")
    nodes = nodes_of(e, 5)
    check(nodes == e.first_nodes, "search mode changed: %d nodes, first %d" % (nodes, e.first_nodes))


def diagram_kept(e):
    check(e.diagram_after == e.diagram_before, "diagram changed:\n%s" % e.diagram_after)


def castling_flag(flag):
    def proof(e):
        e.send("maro\nO-O\n")
        e.wait_for("Small Castling not allowed, alreadymoved-flag = %d.\n" % flag)
        e.send("uci\n")
        e.wait_for("uciok\n")
    return proof


def ends_at_once(e):
    """Proof for the end of input or quit: the program ends with exit code 0."""
    check(e.finish(3) == 0, "exit code")


def uci_case(name, bad, report, proof, setup="position fen " + BLACK_MATES, searches=0, eof=False):
    return dict(name=name, dialect="uci", bad=bad, report=report, proof=proof, setup=setup,
                searches=searches, eof=eof)


def console_case(name, bad, report, proof=diagram_kept, eof=False):
    return dict(name=name, dialect="console", bad=bad, report=report, proof=proof, setup="",
                searches=0, eof=eof)


LONG = "x" * 70000
NOT_PLAYED = ", it and the moves after it are not played\n"
CASES = [
    # FENs the engine cannot play are refused and the previous position stays.
    uci_case("FEN without a black king", "position fen 8/8/8/8/8/8/8/K6R w - - 0 1",
             REPORT + "FEN needs exactly one king of each colour!\n", mates("h8h1")),
    uci_case("FEN without a white king", "position fen k7/8/8/8/8/8/8/7R w - - 0 1",
             REPORT + "FEN needs exactly one king of each colour!\n", mates("h8h1")),
    uci_case("FEN with two white kings", "position fen k7/8/1K6/8/8/8/8/K6R w - - 0 1",
             REPORT + "FEN needs exactly one king of each colour!\n", mates("h8h1")),
    uci_case("FEN of garbage", "position fen zz%$ w - - 0 1",
             REPORT + "FEN refused: 'z' is no piece letter!\n", mates("h8h1")),
    uci_case("FEN with a pawn on the last rank", "position fen k6P/8/1K6/8/8/8/8/7R w - - 0 1",
             REPORT + "FEN refused: a pawn on the first or last rank!\n", mates("h8h1")),
    uci_case("FEN with a pawn on the first rank", "position fen k7/8/1K6/8/8/8/8/p6R w - - 0 1",
             REPORT + "FEN refused: a pawn on the first or last rank!\n", mates("h8h1")),
    uci_case("FEN whose side not to move is in check", "position fen k7/8/1K6/8/8/8/8/R7 w - - 0 1",
             REPORT + "FEN refused: the side not to move is in check!\n", mates("h8h1")),
    uci_case("FEN move number of garbage", "position fen " + WHITE_MATES[:-1] + "x",
             REPORT + r"FEN refused: move number 'x' is no number!\n", mates("h8h1")),
    uci_case("FEN side of garbage", "position fen k7/8/1K6/8/8/8/8/7R x - - 0 1",
             REPORT + "2nd token!\n", mates("h8h1")),
    uci_case("FEN castling of garbage", "position fen k7/8/1K6/8/8/8/8/7R w XYZ?! - 0 1",
             REPORT + r"FEN refused: castling rights 'XYZ\?!' are neither - nor KQkq!\n",
             mates("h8h1")),
    uci_case("FEN en-passant file of garbage", "position fen k7/8/1K6/8/8/8/8/7R w - z3 0 1",
             REPORT + "4nd token / line!\n", mates("h8h1")),
    uci_case("FEN en-passant rank of garbage", "position fen k7/8/1K6/8/8/8/8/7R w - e9 0 1",
             REPORT + "4nd token / rank!\n", mates("h8h1")),
    # Missing fields take their natural defaults.
    uci_case("FEN of the board alone", "position fen " + WHITE_MATES.split()[0], "",
             mates("h1h8"), setup="position startpos"),
    uci_case("FEN with side and board only", "position fen 7r/8/8/8/8/1k6/8/K7 b", "",
             mates("h8h1"), setup="position startpos"),
    uci_case("FEN castling rights without their rooks",
             "position fen r3k3/8/8/8/8/8/8/4K3 w KQkq - 0 1", "", castling_flag(3)),
    # The position command.
    uci_case("position with neither startpos nor fen", "position nowhere",
             REPORT + "erroneous position statement!\n", mates("h8h1")),
    uci_case("position fen without a FEN", "position fen",
             REPORT + "erroneous position statement!\n", mates("h8h1")),
    uci_case("moves with nothing after it", "position fen %s moves" % WHITE_MATES, "",
             mates("h1h8")),
    uci_case("move token of garbage", "position fen %s moves zz9 ?" % WHITE_MATES,
             REPORT + "erroneous move in 'position' command: move 1 'zz9'" + NOT_PLAYED,
             mates("h1h8")),
    uci_case("move token of 200 characters", "position fen %s moves %s" % (WHITE_MATES, "q" * 200),
             REPORT + "erroneous move in 'position' command: move 1 '%s'" % ("q" * 20) + NOT_PLAYED,
             mates("h1h8")),
    uci_case("impossible move", "position fen %s moves h1g2" % WHITE_MATES,
             REPORT + r"erroneous move in 'position' command: move 1 'h1g2' \(Impossible Move\.\)" +
             NOT_PLAYED, mates("h1h8")),
    uci_case("move into check", "position fen %s moves b6b7" % WHITE_MATES,
             REPORT + r"erroneous move in 'position' command: move 1 'b6b7' \(it leaves the king in "
             r"check\)" + NOT_PLAYED, mates("h1h8")),
    # setoption: the options keep their values unless a value is really given.
    uci_case("setoption with an unknown name", "setoption name Foo value 3",
             REPORT + "no option or no value in 'Foo value 3'\n", announces()),
    uci_case("setoption name in another case", "setoption name kingsafetycare1 value 120",
             REPORT + "no option or no value in 'kingsafetycare1 value 120'\n", announces()),
    uci_case("setoption echoing control bytes", "setoption name Fo\ro\x07 value 1\r",
             REPORT + "no option or no value in 'Fo o  value 1'\n", announces()),
    uci_case("setoption without value", "setoption name KingSafetyCare1 value",
             REPORT + "no option or no value in 'KingSafetyCare1 value'\n", announces()),
    uci_case("setoption with an empty value", "setoption name KingSafetyCare2 value ",
             REPORT + "no option or no value in 'KingSafetyCare2 value'\n", announces()),
    uci_case("setoption with a non-number", "setoption name FirstAspirationWindow value ten",
             REPORT + "FirstAspirationWindow value is no number, it stays 15\n", announces()),
    uci_case("setoption with a huge number",
             "setoption name KingSafetyUpperLimit value 99999999999999999999999", "",
             announces(KingSafetyUpperLimit=1000000)),
    uci_case("setoption with a negative number", "setoption name SecondAspirationWindow value -40",
             "", announces(SecondAspirationWindow=-40)),
    uci_case("setoption Hash of a negative number", "setoption name Hash value -3",
             REPORT + r"Hash value -3 refused, the table stays at 32 MB\n", hash_kept,
             setup=hash_setup),
    uci_case("setoption Hash of zero", "setoption name Hash value 0",
             REPORT + r"Hash value 0 refused, the table stays at 32 MB\n", hash_kept,
             setup=hash_setup),
    uci_case("setoption Hash of a huge number", "setoption name Hash value 99999999999",
             REPORT + r"Hash value 99999999999 refused, the table stays at 32 MB\n", hash_kept,
             setup=hash_setup),
    uci_case("setoption Hash of a non-number", "setoption name Hash value lots",
             REPORT + r"Hash value is no number, the table stays at 32 MB\n", hash_kept,
             setup=hash_setup),
    uci_case("setoption Threads of zero", "setoption name Threads value 0",
             REPORT + r"Threads value '0' refused \(1 to \d+\), it stays 1\n", announces()),
    uci_case("setoption Threads beyond the machine", "setoption name Threads value 1000",
             REPORT + r"Threads value '1000' refused \(1 to \d+\), it stays 1\n", announces()),
    uci_case("setoption Threads of a non-number", "setoption name Threads value abc",
             REPORT + r"Threads value 'abc' refused \(1 to \d+\), it stays 1\n", announces()),
    uci_case("setoption Hash in another case", "setoption name hash value 64",
             REPORT + "no option or no value in 'hash value 64'\n", hash_kept, setup=hash_setup),
    uci_case("setoption Selective of a non-boolean", "setoption name Selective value maybe",
             REPORT + "Selective value 'maybe' is neither true nor false, it stays false\n", full_width_kept,
             setup=hash_setup),
    uci_case("setoption Selective in another case", "setoption name Selective value True",
             REPORT + "Selective value 'True' is neither true nor false, it stays false\n", full_width_kept,
             setup=hash_setup),
    uci_case("setoption Selective without value", "setoption name Selective value",
             REPORT + "no option or no value in 'Selective value'\n", full_width_kept,
             setup=hash_setup),
    # go: whatever the numbers, one bestmove, and the position stays.
    uci_case("go wtime btime 5000", "go wtime btime 5000", SEARCH, mates("h8h1"), searches=1),
    uci_case("go movetime 0", "go movetime 0", SEARCH, mates("h8h1"), searches=1),
    uci_case("go movetime -5", "go movetime -5", SEARCH, mates("h8h1"), searches=1),
    uci_case("go with zero clocks", "go wtime 0 btime 0", SEARCH, mates("h8h1"), searches=1),
    uci_case("go with negative clocks", "go wtime -100 btime -100 winc -9", SEARCH,
             mates("h8h1"), searches=1),
    uci_case("go nodes -1", "go nodes -1", SEARCH, mates("h8h1"), searches=1),
    uci_case("go depth 0", "go depth 0", SEARCH, mates("h8h1"), searches=1),
    uci_case("go depth without its number", "go depth", SEARCH, mates("h8h1"), searches=1),
    uci_case("go of garbage, then stop", "go xyzzy 12\nstop", SEARCH, mates("h8h1"), searches=1),
    uci_case("stop when nothing runs", "stop\nstop", "", mates("h8h1")),
    uci_case("stop twice during a search", "go infinite\nstop\nstop", SEARCH, mates("h8h1"),
             searches=1),
    uci_case("go during a search", "go infinite\ngo depth 1\ngo depth 1", SEARCH * 3,
             mates("h8h1"), searches=3),
    # Lines: length, NUL bytes, blanks and line ends.
    uci_case("line of 5000 bytes", "a" * 5000, "", mates("h8h1")),
    uci_case("line longer than the reader takes", LONG,
             REPORT + r"Input line longer than 65535 bytes ignored\.\n", mates("h8h1")),
    uci_case("NUL byte first", "\0isready", "", mates("h8h1")),
    uci_case("NUL byte ends the text", "setoption name KingSafetyCare1 value 7\0" + "0", "",
             announces(KingSafetyCare1=7)),
    uci_case("only blanks", "   \t   ", "", mates("h8h1")),
    uci_case("CR LF line end", "position fen %s\r" % WHITE_MATES, "", mates("h1h8")),
    uci_case("CR inside a line", "position\rfen %s" % WHITE_MATES, "", mates("h1h8")),
    # End of input and quit end the program at once, also during a search.
    uci_case("end of input during go infinite", "go infinite", SEARCH, ends_at_once, searches=1,
             eof=True),
    uci_case("end of input during go depth 60", "go depth 60", SEARCH, ends_at_once, searches=1,
             eof=True),
    uci_case("quit during go infinite", "go infinite\nquit", SEARCH, ends_at_once, searches=1),
    # The console dialect: a refused line leaves the same diagram and prompt behind.
    console_case("console move of garbage", "zz9", ""),
    console_case("console move of 200 characters", "q" * 200, ""),
    console_case("console impossible move", "e2e5", CONSOLE_REPORT + r"Impossible Move\."),
    console_case("console castling refused", "O-O",
                 CONSOLE_REPORT + r"Small Castling not allowed, alreadymoved-flag = 0\.\n"),
    console_case("console line of 5000 bytes", "b" * 5000, ""),
    console_case("console line longer than the reader takes", LONG,
                 CONSOLE_REPORT + r"Input line longer than 65535 bytes ignored\."),
    console_case("console NUL byte", "\0e2e4", ""),
    console_case("console only blanks", "    ", ""),
    console_case("console unknown dot command", ".x",
                 r"Error in console\(\d+\): Unknown command '\.x'; \.\? lists the commands\."),
    console_case("console end of input during analysis", ".h", r"[\s\S]*", ends_at_once, eof=True),
    console_case("console quit during analysis", ".h\n.q", r"[\s\S]*", ends_at_once),
]


class Recorder(Engine):
    """An engine that keeps what it was sent, to count the go commands."""

    def send(self, text):
        self.sent = getattr(self, "sent", "") + text
        return Engine.send(self, text)

    def go_commands(self):
        return len(re.findall(r"^go(?: |$)", self.sent.replace("\0", "\n"), re.M))


def run_uci(path, c):
    e = Recorder(path)
    try:
        if callable(c["setup"]):
            c["setup"](e)
        else:
            e.send(c["setup"] + "\nisready\n")
            check(e.sync() == "", "setup answered %r" % e.since_mark())
        start = e.mark
        if c["proof"] is ends_at_once:
            e.send(c["bad"] + "\n")
            if c["eof"]:
                e.proc.stdin.close()
            check(e.finish(3) == 0, "exit code")
            out = e.text()[start:]
        else:
            e.send(c["bad"] + "\nisready\n")
            out = e.sync()
        check(re.fullmatch(c["report"], out), "answer %r" % out[-600:])
        check(len(BESTMOVE.findall(out)) == c["searches"], "bestmove count in %r" % out[-300:])
        for m in BESTMOVE.findall(out):
            check(MOVE.match(m), "bestmove %s" % m)
        c["proof"](e)
        if e.proc.poll() is None:
            e.send("quit\n")
            check(e.finish() == 0, "exit code")
        check(len(BESTMOVE.findall(e.text())) == e.go_commands(),
              "%d bestmove lines for %d go commands" % (len(BESTMOVE.findall(e.text())),
                                                        e.go_commands()))
    finally:
        e.close()


def run_console(path, c):
    e = Engine(path, uci=False)
    try:
        e.wait_for(FIRST_PROMPT)
        e.diagram_before = e.text()[e.text().index(DIAGRAM):]
        start = e.mark
        e.send(c["bad"] + "\n")
        if c["eof"] or c["proof"] is ends_at_once:
            if c["eof"]:
                e.proc.stdin.close()
            c["proof"](e)
            return
        m, _ = e.wait_for(PROMPT)
        out = e.text()[start:e.mark]
        at = out.index(DIAGRAM)
        check(re.fullmatch(c["report"], out[:at]), "answer %r" % out[:at][-600:])
        e.diagram_after = out[at:]
        c["proof"](e)
        e.send(".q\n")
        check(e.finish() == 0, "exit code")
    finally:
        e.close()


def run_case(path, c):
    try:
        (run_uci if c["dialect"] == "uci" else run_console)(path, c)
        return None
    except AssertionError as error:
        return "%s: %s" % (c["name"], error)


def test_bad_input_table(path):
    # The cases are independent engines: several run at once.
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        failed = [f for f in pool.map(lambda c: run_case(path, c), CASES) if f]
    check(not failed, "\n".join(failed))


def test_engines_sharing_a_directory(path):
    # Two engines at once in one directory, while a third process holds their transcript
    # locked: each writes its own main-PID.out, the held file stays as its holder left it,
    # and play goes on.
    shared = tempfile.mkdtemp(prefix="vossik-test-")
    try:
        with open(os.path.join(shared, "main.out"), "a") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            held.write("the holder's own text\n")
            held.flush()
            games = [(subprocess.Popen([os.path.abspath(path)], stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                       cwd=shared), fen, move)
                     for fen, move in ((WHITE_MATES, "h1h8"), (BLACK_MATES, "h8h1"))]
            for p, fen, _ in games:
                p.stdin.write(("uci\nposition fen %s\ngo depth 5\n" % fen).encode())
                p.stdin.flush()
            for p, _, _ in games:
                p.stdin.write(b"go depth 3\nquit\n")
                p.stdin.flush()
            for p, fen, move in games:
                out, _ = p.communicate(timeout=20 * harness.SLOW)
                best = BESTMOVE.findall(out.decode("latin-1"))
                check(best == [move, move], "engine on %s answered %s" % (fen, best))
                check(p.returncode == 0, "exit code %s" % p.returncode)
                own = os.path.join(shared, "main-%d.out" % p.pid)
                check(os.path.isfile(own), "engine on %s wrote its own transcript" % fen)
        with open(os.path.join(shared, "main.out")) as f:
            check(f.read() == "the holder's own text\n", "the held transcript is untouched")
    finally:
        shutil.rmtree(shared, ignore_errors=True)


def test_transcript_that_cannot_be_written(path):
    d = tempfile.mkdtemp(prefix="vossik-test-")
    try:
        os.mkdir(os.path.join(d, "main.out"))  # not even root can open a directory to write
        p = subprocess.run([os.path.abspath(path)], input=("uci\nposition fen %s\ngo depth 2\nquit\n"
                           % WHITE_MATES).encode(), stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, cwd=d, timeout=20 * harness.SLOW)
        check(p.returncode == 0, "exit code %s" % p.returncode)
        check(BESTMOVE.findall(p.stdout.decode("latin-1")) == ["h1h8"], "no play without transcript")
    finally:
        shutil.rmtree(d, ignore_errors=True)


if __name__ == "__main__":
    harness.configure(sys.argv[2])
    sys.exit(harness.run([test_bad_input_table, test_engines_sharing_a_directory,
                          test_transcript_that_cannot_be_written], sys.argv[1]))
