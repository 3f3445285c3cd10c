// Line input, output formatting, error reports, terminal glyphs and the transcript.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

#include "board/types.h"
#include "frontend/frontend.h"
#include "frontend/io.h"
#include "support/fixture.h"

namespace {

std::vector<char> lineBuf(MaxLineLength);

std::string NextLine(int* length = nullptr) {
    const int n = ReadLine(lineBuf.data(), lineBuf.size());
    if (length) *length = n;
    return n < 0 ? "<end>" : std::string(lineBuf.data(), size_t(n));
}

// Input from a pipe whose writer has written `bytes` in one write and hung up.
void FeedPipe(const std::string& bytes, bool close = true) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    if (close) ::close(fds[1]);
    SetInputDescriptor(fds[0]);
}

// Input from a file: more than a pipe can hold at once.
void FeedFile(const std::string& bytes) {
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fflush(f);
    lseek(fileno(f), 0, SEEK_SET);
    SetInputDescriptor(dup(fileno(f)));
    std::fclose(f);
}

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
        close(InputDescriptor());
    }
    SetInputDescriptor(STDIN_FILENO);
}

TEST(ReadLine, HeldLinesAreAnnounced) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    SetInputDescriptor(fds[0]);
    EXPECT_FALSE(LineHeld());
    ASSERT_EQ(write(fds[1], "isready\nqu", 10), 10);
    EXPECT_EQ(NextLine(), "isready");
    EXPECT_FALSE(LineHeld()); // half a line is not a line
    ASSERT_EQ(write(fds[1], "it\nstop\n", 8), 8);
    EXPECT_EQ(NextLine(), "quit");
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
    const std::string longest(MaxLineLength - 1, 'b');
    FeedFile(std::string(MaxLineLength + 100, 'a') + "\n" + longest + "\r\nnext\n" +
             std::string(MaxLineLength * 2, 'c'));
    BeginCapture();
    int n = -2;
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
    const std::string big(10000, 'q');
    char expected[20000];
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
    ReportError("uci", 7, "erroneous position statement!");
    ReportError("uci", 8, "two %s\n", "lines");
    const std::string out = EndCapture();
    uciMode = 0;
    EXPECT_EQ(out, "info string error in uci(7): erroneous position statement!\n"
                   "info string error in uci(8): two lines\n");
}

TEST(Print, GlyphsOnATerminalOnly) {
    const std::string path = testing::TempDir() + "glyphs.out";
    OpenTranscript(path.c_str());
    stdoutIsTerminal = true;
    BeginCapture();
    Print("%s|", "\xF8X\x1E\xD2\x04\x01");
    const std::string shown = EndCapture();
    stdoutIsTerminal = false;
    BeginCapture();
    Print("%s|", "\xF8X\x1E\xD2\x04\x01");
    const std::string piped = EndCapture();
    CloseTranscript();
    EXPECT_EQ(shown, "\u00B0X\u25B2\u2565\u2666\u263A|");
    EXPECT_EQ(piped, "\xF8X\x1E\xD2\x04\x01|");
    EXPECT_EQ(ReadFile(path), "\xF8X\x1E\xD2\x04\x01|\xF8X\x1E\xD2\x04\x01|"
                              "--- normal process shutdown ---");
}

TEST(Transcript, EverythingInOrder) {
    const std::string path = testing::TempDir() + "session.out";
    OpenTranscript(path.c_str());
    BeginCapture();
    Print("\n1. (white)> ");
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

} // namespace
