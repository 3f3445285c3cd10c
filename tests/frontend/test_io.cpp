// Line input, output formatting, error reports, terminal glyphs and the transcript.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "board/types.h"
#include "channels/io.h"
#include "frontend/frontend.h"
#include "support/fixture.h"

namespace {

// As large as the reader's limit. The longest accepted line is MaxLineLength - 1 bytes, 65535 by
// the error text below.
std::vector<char> lineBuf(MaxLineLength);

// A negative count marks the end of input, while an empty line is 0. The string is built from the
// count, not up to a NUL.
std::string NextLine(int* length = nullptr) {
    const int n = ReadLine(lineBuf.data(), lineBuf.size());
    if (length) *length = n;
    return n < 0 ? "<end>" : std::string(lineBuf.data(), size_t(n));
}

// Input from a pipe whose writer has written `bytes` in one write and hung up.
void FeedPipe(const std::string& bytes, bool close = true) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Nobody reads yet, so the bytes must fit in the pipe or this write would block for good;
    // longer input goes through FeedFile().
    ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    // The parameter hides the function of the same name, hence the "::". Without the close the
    // reader would wait for more instead of seeing the end of input.
    if (close) ::close(fds[1]);
    SetInputDescriptor(fds[0]);
}

// Input from a file: more than a pipe can hold at once.
void FeedFile(const std::string& bytes) {
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    // The bytes must leave the stdio buffer before the file is read through its bare descriptor.
    std::fflush(f);
    lseek(fileno(f), 0, SEEK_SET);
    // fclose() closes the stream's own descriptor, so the reader gets a duplicate. Both share one
    // file offset, so the rewind above holds for it, and the unnamed file lives until the
    // duplicate is closed.
    SetInputDescriptor(dup(fileno(f)));
    std::fclose(f);
}

// A missing file reads as empty text too; where that matters the tests ask Exists().
std::string ReadFile(const std::string& path) {
    std::string out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

struct InputCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines; // then the end of input
};

TEST(ReadLine, LinesOfOneWrite) {
    // The first CR of a line becomes a blank, and one just before the LF is dropped:
    // "go\rinfinite\r\n" reads as "go infinite". A last line without LF still counts, while empty
    // input has no line at all.
    const InputCase cases[] = {
        {"CR LF", "uci\r\n", {"uci"}},
        {"lone CR becomes a blank, only the first", "a\rb\rc\n", {"a b\rc"}},
        {"CR in the line and CR LF at its end", "go\rinfinite\r\n", {"go infinite"}},
        {"two lines at once", "isready\nquit\n", {"isready", "quit"}},
        {"empty lines and a last line without LF", "go\n\n\nstop", {"go", "", "", "stop"}},
        {"nothing", "", {}},
        {"5000 bytes", std::string(5000, 'a') + "\nnext\n", {std::string(5000, 'a'), "next"}},
    };
    for (const InputCase& c : cases) {
        FeedPipe(c.bytes);
        for (const std::string& line : c.lines) EXPECT_EQ(NextLine(), line) << c.name;
        EXPECT_EQ(NextLine(), "<end>") << c.name;
        EXPECT_EQ(NextLine(), "<end>") << c.name; // and it stays so
        // The feeding helpers leave the read end open, so the test closes it before the next case
        // installs another.
        close(InputDescriptor());
    }
    SetInputDescriptor(STDIN_FILENO);
}

TEST(ReadLine, HeldLinesAreAnnounced) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    SetInputDescriptor(fds[0]);
    EXPECT_FALSE(LineHeld());
    // Ten bytes: a whole line of eight with its LF, and "qu" left over in the reader's buffer.
    ASSERT_EQ(write(fds[1], "isready\nqu", 10), 10);
    EXPECT_EQ(NextLine(), "isready");
    EXPECT_FALSE(LineHeld()); // half a line is not a line
    ASSERT_EQ(write(fds[1], "it\nstop\n", 8), 8);
    EXPECT_EQ(NextLine(), "quit");
    // The write that completed "quit" brought "stop" along. The line now lies in the reader's
    // buffer, where waiting on the descriptor would not show it.
    EXPECT_TRUE(LineHeld());
    EXPECT_EQ(NextLine(), "stop");
    EXPECT_FALSE(LineHeld());
    close(fds[1]);
    EXPECT_EQ(NextLine(), "<end>");
    EXPECT_TRUE(LineHeld()); // the reader answers at once from now on
    close(fds[0]);
    SetInputDescriptor(STDIN_FILENO);
}

TEST(ReadLine, OverlongLineIsRefusedWhole) {
    // The longest line allowed. Below it ends in CR LF and is still accepted, since the CR does
    // not count towards the length.
    const std::string longest(MaxLineLength - 1, 'b');
    FeedFile(std::string(MaxLineLength + 100, 'a') + "\n" + longest + "\r\nnext\n" +
             std::string(MaxLineLength * 2, 'c'));
    BeginCapture();
    // Neither a length nor a plausible end mark, so the check below shows that the value was
    // really set.
    int n = -2;
    // A refused line comes back as an empty one, not as the end of input, so a caller's loop
    // simply goes on; its remaining bytes must not turn up as a line of their own.
    EXPECT_EQ(NextLine(&n), "");
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(std::regex_match(
        EndCapture(),
        std::regex(R"(Error in io\(\d+\): Input line longer than 65535 bytes ignored\.)")));
    EXPECT_EQ(NextLine(), longest);
    EXPECT_EQ(NextLine(), "next");
    BeginCapture();
    EXPECT_EQ(NextLine(), ""); // an overlong last line without LF
    EXPECT_NE(EndCapture().find("Input line longer"), std::string::npos);
    EXPECT_EQ(NextLine(), "<end>");
    close(InputDescriptor());
    SetInputDescriptor(STDIN_FILENO);
}

TEST(Print, LongOutputIsWrittenWhole) {
    // Far longer than a usual line buffer. The standard snprintf() gives the expected text; its
    // array has room for the 10000 letters and the short fields.
    const std::string big(10000, 'q');
    char expected[20000];
    // "%*d" takes two arguments, width 6 and value 7. The pointer at 9995 leaves the last five
    // letters, padded to eight.
    const char* format = "<%s|%5d|%-4s|%c|%.2f|%lld|%%|%*d|%.3s|%8s|%-7s>";
    std::snprintf(expected, sizeof expected, format, big.c_str(), 42, "ab", 'z', 3.14159, 1LL << 40,
                  6, 7, "abcdef", big.c_str() + 9995, "xy");
    BeginCapture();
    Print(format, big.c_str(), 42, "ab", 'z', 3.14159, 1LL << 40, 6, 7, "abcdef",
          big.c_str() + 9995, "xy");
    EXPECT_EQ(EndCapture(), expected);
}

TEST(ReportError, PrefixOfEachDialect) {
    BeginCapture();
    ReportError("parse", 12, "Impossible Move.");
    EXPECT_EQ(EndCapture(), "Error in parse(12): Impossible Move.");
    uciMode = 1;
    BeginCapture();
    // A UCI report is exactly one line: a newline is added when the message lacks one and not
    // doubled when it has one. The console report above gets none.
    ReportError("uci", 7, "erroneous position statement!");
    ReportError("uci", 8, "two %s\n", "lines");
    const std::string out = EndCapture();
    uciMode = 0;
    EXPECT_EQ(out, "info string error in uci(7): erroneous position statement!\n"
                   "info string error in uci(8): two lines\n");
}

TEST(Print, GlyphsAsUtf8OnEveryOutput) {
    const std::string path = testing::TempDir() + "glyphs.out";
    OpenTranscript(path.c_str());
    BeginCapture();
    // Bytes of the program's own output stand for glyphs: F8 is the degree sign, D2 the rook, 01
    // the king. The screen and the transcript receive the same UTF-8.
    Print("%s|", "\xF8X\x1E\xD2\x04\x01");
    const std::string shown = EndCapture();
    CloseTranscript();
    EXPECT_EQ(shown, "\u00B0X\u25B2\u2565\u2666\u263A|");
    EXPECT_EQ(ReadFile(path), "\u00B0X\u25B2\u2565\u2666\u263A|"
                              "--- normal process shutdown ---");
}

// What each dialect's report shows of echoed input bytes, and the transcript's record of the
// line: well-formed UTF-8 as it came, every other byte as U+FFFD.
TEST(ReportError, EchoedInputIsValidUtf8) {
    const std::string bad = "\xEF\xBF\xBD";
    // D2 is a glyph in the program's own text, but here it came from the user: alone it is
    // replaced, before 92 it is a valid pair and stays. Replacement goes byte by byte, so a
    // sequence cut after three bytes gives three marks.
    const struct {
        const char* name;
        std::string input, shown;
    } cases[] = {
        {"ASCII", "e2e4", "e2e4"},
        {"two, three and four bytes", "\xC3\xA9\xE2\x95\xA5\xF0\x9F\x98\x80",
         "\xC3\xA9\xE2\x95\xA5\xF0\x9F\x98\x80"},
        {"a glyph byte typed is no glyph", "\xD2\xF8x", bad + bad + "x"},
        {"a lead byte of a well-formed pair stays", "\xD2\x92", "\xD2\x92"},
        {"bytes that never occur", "a\xFF\xFE\xC0\xC1", "a" + bad + bad + bad + bad},
        {"overlong form", "\xE0\x80\xAF", bad + bad + bad},
        {"surrogate", "\xED\xA0\x80", bad + bad + bad},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", bad + bad + bad + bad},
        {"sequence cut short", "\xE2\x95 \xF0\x9F\x98", bad + bad + " " + bad + bad + bad},
        {"lone continuation bytes", "\x80\xBF", bad + bad},
    };
    const std::string path = testing::TempDir() + "echo.out";
    for (const auto& c : cases) {
        for (int dialect = 0; dialect <= 1; ++dialect) {
            uciMode = dialect;
            // Opening empties the file, so each round's comparison sees its own text alone.
            OpenTranscript(path.c_str());
            BeginCapture();
            ReportError("parse", 5, "'%s' refused", c.input.c_str());
            const std::string shown = EndCapture();
            TranscriptInput(c.input.c_str(), dialect == 1);
            CloseTranscript();
            uciMode = 0;
            const std::string report = "'" + c.shown + "' refused" + (dialect ? "\n" : "");
            EXPECT_EQ(shown, (dialect ? "info string error in parse(5): " : "Error in parse(5): ") +
                                 report)
                << c.name;
            // The console report ends without a newline, so ">>" follows on the same line; the
            // second argument of TranscriptInput() adds the "(interrupted)" mark.
            EXPECT_EQ(ReadFile(path), shown + ">>" + c.shown +
                                          (dialect ? "(interrupted)\n" : "\n") +
                                          "--- normal process shutdown ---")
                << c.name;
        }
    }
}

TEST(ReportError, EchoOfTheLongestLineIsWhole) {
    // The token alone fills a line to the limit, and the words around it make the report longer
    // than any input line, so a buffer of MaxLineLength would cut it.
    const std::string token(MaxLineLength - 1, 'q');
    for (int dialect = 0; dialect <= 1; ++dialect) {
        uciMode = dialect;
        BeginCapture();
        ReportError("uci", 9, "'%s' leaves the king in check", token.c_str());
        const std::string out = EndCapture();
        uciMode = 0;
        EXPECT_EQ(out, (dialect ? "info string error in uci(9): '" : "Error in uci(9): '") + token +
                           "' leaves the king in check" + (dialect ? "\n" : ""));
    }
}

TEST(Transcript, EverythingInOrder) {
    const std::string path = testing::TempDir() + "session.out";
    OpenTranscript(path.c_str());
    BeginCapture();
    Print("\n1. (white)> ");
    // Typed lines are recorded in the file only; the terminal has shown them already, so they are
    // missing from the captured output.
    TranscriptInput("e2e4", false);
    ReportError("parse", 3, "Impossible Move.");
    TranscriptInput("stop", true);
    Print("bestmove e7e5\n");
    const std::string shown = EndCapture();
    CloseTranscript();
    EXPECT_EQ(shown, "\n1. (white)> Error in parse(3): Impossible Move.bestmove e7e5\n");
    EXPECT_EQ(ReadFile(path), "\n1. (white)> >>e2e4\nError in parse(3): Impossible Move."
                              ">>stop(interrupted)\nbestmove e7e5\n"
                              "--- normal process shutdown ---");
    // Without a transcript the channels go on.
    OpenTranscript((testing::TempDir() + "no/such/dir/main.out").c_str());
    BeginCapture();
    Print("still here");
    TranscriptInput("line", false);
    EXPECT_EQ(EndCapture(), "still here");
    CloseTranscript();
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Another process's transcript is never written, truncated or removed: this run writes its
// own file beside it. (A lock held through another descriptor conflicts within one process
// too, so this process can play the other engine.)
TEST(Transcript, HeldFileIsLeftToItsHolder) {
    const std::string pid = std::to_string(getpid());
    const std::string dir = testing::TempDir();
    const struct {
        // The process number goes before the extension, or at the end of a name that has none.
        std::string path, own;
    } cases[] = {
        {dir + "held.out", dir + "held-" + pid + ".out"},
        {dir + "held", dir + "held-" + pid},
    };
    for (const auto& c : cases) {
        unlink(c.own.c_str());
        FILE* other = std::fopen(c.path.c_str(), "w");
        ASSERT_NE(other, nullptr);
        std::fputs("the other engine's session\n", other);
        std::fflush(other);
        // The lock belongs to this opening of the file, so OpenTranscript(), which opens it anew,
        // meets it as a foreign one.
        ASSERT_EQ(flock(fileno(other), LOCK_EX), 0);
        BeginCapture();
        OpenTranscript(c.path.c_str());
        Print("mine");
        // Read while the transcript is still open: printed text has to be in the file at once, not
        // at closing.
        EXPECT_EQ(ReadFile(c.own), "mine") << c.own;
        // Off removes the run's own file and on starts it afresh, so "mine" is gone below and the
        // file begins with "again".
        SetTranscriptOn(false);
        SetTranscriptOn(true);
        Print("again");
        CloseTranscript();
        EXPECT_EQ(ReadFile(c.path), "the other engine's session\n") << c.path;
        EXPECT_EQ(ReadFile(c.own), "again--- normal process shutdown ---") << c.own;
        std::fclose(other); // the holder ends: the name is free again, and emptied for us
        OpenTranscript(c.path.c_str());
        Print("free");
        CloseTranscript();
        // One capture spans the whole case: the screen got all three texts, whatever became of the
        // files.
        EXPECT_EQ(EndCapture(), "mineagainfree");
        EXPECT_EQ(ReadFile(c.path), "free--- normal process shutdown ---") << c.path;
        unlink(c.own.c_str());
    }
}

TEST(Transcript, SwitchedOffLeavesNoFile) {
    const std::string path = testing::TempDir() + "off.out";
    unlink(path.c_str());
    // Switched off before the opening, so OpenTranscript() notes the path but creates no file.
    SetTranscriptOn(false);
    OpenTranscript(path.c_str());
    BeginCapture();
    Print("played");
    EXPECT_EQ(EndCapture(), "played");
    EXPECT_FALSE(Exists(path));
    BeginCapture();
    // The file appears now and holds what is printed from here on; "played" is not added
    // afterwards.
    SetTranscriptOn(true); // from now on
    Print("on");
    EndCapture();
    EXPECT_EQ(ReadFile(path), "on");
    SetTranscriptOn(false);
    EXPECT_FALSE(Exists(path));
    CloseTranscript();
    // Restores the setting that the other tests expect. After CloseTranscript() there is no path
    // to resume, so no file appears.
    SetTranscriptOn(true);
    EXPECT_FALSE(Exists(path)); // the run's transcript is over
}

} // namespace
