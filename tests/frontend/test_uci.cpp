// UCI dialect in-process: go limits, position and setoption commands, the input test on a
// pipe, and go commands that read their input from a pipe while (and after) they search.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <regex>
#include <string>

#include "board/tables.h"
#include "channels/io.h"
#include "channels/platform.h"
#include "eval/eval.h"
#include "frontend/frontend.h"
#include "search/hash.h"
#include "search/search.h"
#include "support/fixture.h"

namespace {

// Checks the UCI commands by their printed text and by the engine state they leave behind. The
// command tests pass one line at a time through Uci and then compare pos, EngineSettings or the
// hash table with what the line should have done. The UciPipe tests instead write their input
// first and then call GoCommand on the same thread, so the bytes must already lie in the pipe when
// the search polls. The position and globals such as gamePliesPlayed, uciMode and pendingCommand
// outlive a test, which is why tests preset or restore values they depend on.
Position pos;

// The returned string is what the line printed, so a test can demand silence with an empty string;
// the line's effect is read from pos afterwards.
std::string Uci(const std::string& line) { return RunUciLine(pos, line); }

// The search resumes one character after the last hit, so overlapping matches count too: "aa"
// occurs twice in "aaa".
int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The rows fix how limits combine. "infinite" overrides the limits beside it; otherwise nodes
// decide the mode before time, and time before depth, while the losing limits stay set in their
// own fields. "depth 5 nodes 3000 movetime 200" thus gives SearchNodes with limit 3000, yet keeps
// depth 5 and a hard limit of 200 ms.
TEST(UciGo, EveryLimitOfTheLineApplies) {
    // Marks a time limit that the line does not set. It must differ from 0 and from real times,
    // which go down to 1 ms in these rows.
    constexpr int64_t No = -1;
    struct Case {
        int side;
        const char* params;
        int mode;
        // The unit follows the mode: plies, nodes or milliseconds. Timed rows repeat the hard
        // limit here, and a node count too large for 32 bits is cut to INT32_MAX rather than
        // wrapped.
        int32_t limit;
        // A depth of -1 means no depth was given, while "depth" without a number reads as 0. A
        // mate of n moves alone searches 2n plies, so "mate 2" gives limit 4 with depth still -1;
        // "mate 0" is raised to 1 and gives limit 2.
        int32_t depth, mate;
        // "movetime" sets only the hard value. With a clock, hard is at most three times soft
        // (4966 * 3 = 14898) and other caps can pull it lower: with "movestogo 5" and 8000 ms left
        // both are 778.
        int64_t soft, hard; // the optimum and the maximum of a clock
    } cases[] = {
        {White, "", SearchInfinite, 0, -1, 0, No, No},
        {White, " infinite", SearchInfinite, 0, -1, 0, No, No},
        {White, "infinite depth 3 movetime 10", SearchInfinite, 0, -1, 0, No, No},
        {White, "ponder", SearchInfinite, 0, -1, 0, No, No},
        {White, "winc 100 binc 100 movestogo 30", SearchInfinite, 0, -1, 0, No, No},
        {White, "depth 6", SearchDepth, 6, 6, 0, No, No},
        {White, "depth", SearchDepth, 0, 0, 0, No, No},
        {White, "nodes 5000", SearchNodes, 5000, -1, 0, No, No},
        {White, "nodes 99999999999", SearchNodes, INT32_MAX, -1, 0, No, No},
        {White, "movetime 1000", SearchTime, 1000, -1, 0, No, 1000},
        {White, "searchmoves e2e4 d2d4 depth 3", SearchDepth, 3, 3, 0, No, No},
        {White, "depth 4 movetime 100", SearchTime, 100, 4, 0, No, 100},
        {White, "movetime 100 depth 4", SearchTime, 100, 4, 0, No, 100},
        {White, "depth 5 nodes 3000 movetime 200", SearchNodes, 3000, 5, 0, No, 200},
        {White, "wtime 30000 btime 30000 depth 4", SearchTime, 1452, 4, 0, 484, 1452},
        // sudden death: 1.66 % of 40 moves' time, three times that at most
        {White, "wtime 300000 btime 300000 winc 0 binc 0", SearchTime, 14898, -1, 0, 4966, 14898},
        {White, "btime 1000 wtime 40000", SearchTime, 1950, -1, 0, 650, 1950},
        {Black, "wtime 40000 btime 1000", SearchTime, 6, -1, 0, 2, 6},
        {White, "movestogo 79 wtime 8000 btime 8000", SearchTime, 417, -1, 0, 139, 417},
        {White, "movestogo 5 wtime 8000 btime 8000", SearchTime, 778, -1, 0, 778, 778},
        {Black, "btime 1000 movestogo 1", SearchTime, 735, -1, 0, 326, 735}, // a quarter stays
        {White, "wtime 10000 btime 10000 winc 2000 binc 0", SearchTime, 2178, -1, 0, 1447, 2178},
        {Black, "wtime 10000 btime 10000 winc 2000 binc 0", SearchTime, 456, -1, 0, 152, 456},
        {White, "wtime 1000 winc 5000", SearchTime, 490, -1, 0, 490, 490}, // half the rest
        {White, "wtime 80 winc 1000", SearchTime, 30, -1, 0, 30, 30},      // the margin stays
        {White, "wtime 30", SearchTime, 1, -1, 0, 1, 1},                   // never zero or less
        {White, "wtime -500 btime 10000", SearchTime, 1, -1, 0, 1, 1},     // flagged: at once
        {White, "ponder movestogo 30 btime 4000", SearchTime, 336, -1, 0, 112, 336}, // own missing
        {White, "mate 3 depth 2", SearchDepth, 2, 2, 3, No, No},
        {White, "mate 2", SearchDepth, 4, -1, 2, No, No},
        {White, "mate 0", SearchDepth, 2, -1, 1, No, No},
        {White, "mate 1 wtime 5000", SearchTime, 207, -1, 1, 69, 207},
    };
    // Only the counters and the side are set here, not a whole board, so the rows do not depend on
    // the position an earlier test left behind.
    pos.moveNumber = 1;
    for (const Case& c : cases) {
        // The side picks the clock: with 40000 ms for White and 1000 ms for Black, White gets
        // 650/1950 and Black 2/6.
        pos.sideToMove = int8_t(c.side);
        GoLimits go;
        // No expected mode is -1, so a row can pass only if ReadGoLimits writes the mode itself,
        // even for an empty parameter string.
        go.limits.mode = -1;
        ReadGoLimits(pos, c.params, go);
        EXPECT_EQ(go.limits.mode, c.mode) << "'" << c.params << "'";
        EXPECT_EQ(go.limits.limit, c.limit) << "'" << c.params << "'";
        EXPECT_EQ(go.limits.depth, c.depth) << "'" << c.params << "'";
        EXPECT_EQ(go.limits.mate, c.mate) << "'" << c.params << "'";
        EXPECT_EQ(go.limits.softMs, c.soft) << "'" << c.params << "'";
        EXPECT_EQ(go.limits.hardMs, c.hard) << "'" << c.params << "'";
    }
    GoLimits go;
    // The move list runs until the next keyword. "xx" is kept as a word although it is no move,
    // and "depth" ends the list, leaving two words.
    ReadGoLimits(pos, "searchmoves e2e4 xx depth 3 ponder", go);
    EXPECT_TRUE(go.searchMoves && go.ponder);
    // Must hold before the next line reads the second word.
    ASSERT_EQ(go.moveWords, 2);
    // A word is a pointer with a length, so the string is built from both instead of relying on a
    // terminator.
    EXPECT_EQ(std::string(go.moveWord[1], size_t(go.moveWordLength[1])), "xx");
}

TEST(UciPosition, SetsUpAndPlaysMoves) {
    struct Case {
        const char* line;
        const char* fen; // expected position
        // Counts the moves played from the line's list, not the game's age: the FEN at move 40
        // followed by e1c1 e8e7 gives 2.
        int plies;       // gamePliesPlayed
        int errors;      // "erroneous move" reports
    } cases[] = {
        {"position startpos", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, 0},
        {"position startpos moves e2e4 e7e5 g1f3",
         "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2", 3, 0},
        {"position startpos moves e2e4 e7e5 g1f3 b8c6",
         "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", 4, 0},
        // the first refused move ends the list: the later ones would be the wrong side's
        {"position startpos moves g1f3 g1f3 zz9 g8f6\t b1c3",
         "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq - 1 1", 1, 1},
        {"position startpos moves e2e4 e7e5 g1f3 g8f6 f1c4 f8c5 e1h1 e8h8 d2d3",
         "rnbqk2r/pppp1ppp/5n2/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4", 6, 1},
        {"position fen 4k3/8/8/8/8/8/8/R3K3 w Q - 0 40", "4k3/8/8/8/8/8/8/R3K3 w Q - 0 40", 0, 0},
        {"position fen 4k3/8/8/8/8/8/8/R3K3 w Q - 0 40 moves e1c1 e8e7",
         "8/4k3/8/8/8/8/8/2KR4 w - - 2 41", 2, 0},
        // a move into check is refused like any other erroneous move
        {"position fen 4k3/8/8/8/8/8/8/R3K3 w Q - 0 40 moves e1c1 e8d7",
         "4k3/8/8/8/8/8/8/2KR4 b - - 1 40", 1, 1},
    };
    for (const Case& c : cases) {
        // Refilled by SetFen for each row; being static, it stays off the stack.
        static Position want;
        SetFen(want, c.fen);
        // An impossible count, so rows that expect 0 prove that the command resets it.
        gamePliesPlayed = -1;
        const std::string out = Uci(c.line);
        EXPECT_EQ(Count(out, "erroneous move in 'position' command"), c.errors) << c.line << out;
        // Covers the squares alone; side, counters and key are compared one by one below, and
        // PositionIsConsistent checks that the derived data of pos agree with each other.
        EXPECT_EQ(std::memcmp(pos.board, want.board, sizeof pos.board), 0) << c.line;
        EXPECT_EQ(pos.sideToMove, want.sideToMove) << c.line;
        EXPECT_EQ(pos.moveNumber, want.moveNumber) << c.line;
        EXPECT_EQ(pos.gamePly, want.gamePly) << c.line;
        EXPECT_EQ(pos.hashKey, want.hashKey) << c.line;
        EXPECT_EQ(gamePliesPlayed, c.plies) << c.line;
        EXPECT_TRUE(PositionIsConsistent(pos)) << c.line;
    }
}

TEST(UciPosition, TheRefusedMoveIsNamedInOneLine) {
    // Regex text, hence the escaped brackets. The number in uci(...) may be anything, so the test
    // does not depend on where the report is raised.
    const std::string report = R"(info string error in uci\(\d+\): erroneous move in 'position' )"
                               R"(command: )";
    const std::string after = R"(, it and the moves after it are not played\n)";
    // The second member is the regex for the middle of the report. Moves are numbered from 1
    // within the list, and the reason in brackets is present only in some refusals: "zz9" and the
    // repeated e2e4 have none.
    const std::pair<const char*, std::string> cases[] = {
        {"position startpos moves e2e4 e7e5 g1f3 g8f6 f1c4 f8c5 e1h1 e8h8 d2d3",
         R"(move 7 'e1h1' \(Impossible Move\.\))"},
        {"position startpos moves e2e4 zz9 e7e5", "move 2 'zz9'"},
        {"position startpos  moves   e2e4 e2e4", "move 2 'e2e4'"},
        {"position fen 4k3/8/8/8/8/8/8/R3K3 w Q - 0 40 moves e1c1 e8d7",
         R"(move 2 'e8d7' \(it leaves the king in check\))"},
        {"position startpos moves O-O", R"(move 1 'O-O' \(Small Castling not allowed, )"
                                        R"(alreadymoved-flag = 0\.\))"},
    };
    for (const auto& [line, refusal] : cases) {
        const std::string out = Uci(line);
        // regex_match must consume the whole output, so a second report or any extra line fails
        // the row.
        EXPECT_TRUE(std::regex_match(out, std::regex(report + refusal + after))) << line << out;
    }
}

TEST(UciPosition, RefusedStatementsLeaveThePositionAlone) {
    // Leaves Black to move, so a refused line that still reset the board would show up in both the
    // key and the side.
    Uci("position startpos moves e2e4");
    const uint64_t key = pos.hashKey;
    // The double space right after "position" is refused, whereas extra spaces further along the
    // line, before and after "moves", are accepted by the test above.
    for (const char* line : {"position sp", "position  startpos", "position fen", "position"}) {
        const std::string out = Uci(line);
        // a bare "position" is no position command at all
        EXPECT_EQ(out.find("erroneous position statement!") != std::string::npos,
                  std::strcmp(line, "position") != 0)
            << line;
        EXPECT_EQ(pos.hashKey, key) << line;
        EXPECT_EQ(pos.sideToMove, Black) << line;
    }
}

TEST(UciPosition, MovesStopAtTheEndOfTheHistory) {
    // Knights out and back: the game never ends by itself, it only outgrows the history.
    std::string line = "position startpos moves";
    // One round is four plies and returns to the same placement. The integer division loses at
    // most three plies and the 8 extra rounds add 32, so the list is at least 29 plies longer than
    // MaxGamePlies.
    for (int i = 0; i < MaxGamePlies / 4 + 8; ++i) line += " g1f3 g8f6 f3g1 f6g8";
    // Guards the test itself: if MaxGamePlies grew, the line could outgrow the longest input line
    // before the history limit is reached.
    ASSERT_LT(line.size(), size_t(MaxLineLength));
    const std::string out = Uci(line);
    // The game starts at ply 0, so the ply and the number of moves played stop at the same value,
    // one below the array size.
    EXPECT_EQ(pos.gamePly, MaxGamePlies - 1);
    EXPECT_EQ(gamePliesPlayed, MaxGamePlies - 1);
    EXPECT_EQ(Count(out, "history full"), 1) << out.substr(0, 400);
    // Running out of history has its own single message and is not reported as a bad move.
    EXPECT_EQ(Count(out, "erroneous move"), 0);
    EXPECT_TRUE(PositionIsConsistent(pos));
}

TEST(UciOption, HashSizesAcceptedAndRefused) {
    struct Case {
        const char* value;
        bool accepted;
        int megabytes; // setting afterwards
    } cases[] = {
        {"4", true, 4}, // below the announced minimum, still taken
        {"16", true, 16},
        {"0", false, 16},
        {"-5", false, 16},
        {"x", false, 16},
        {"99999999999", false, 16},
#if !VOSSIK_CHECKS // the sanitizer's allocator aborts on such a request instead of failing
        {"1000000000", false, 16}, // a petabyte: the allocation fails, the old table stays
#endif
        {" 8", true, 8},
    };
    // The order of the rows matters: a refused value must leave the size set by the last accepted
    // one, so the rows after "16" expect 16.
    for (const Case& c : cases) {
        const std::string out = Uci(std::string("setoption name Hash value ") + c.value);
        EXPECT_EQ(EngineSettings[SettingHashSizeMB], c.megabytes) << c.value;
        // The setting alone could change without a new table, so the real size is checked too: 16
        // MB must be exactly 16 << 20 = 16777216 bytes of entries.
        EXPECT_EQ(hashEntries * int64_t(sizeof(HashEntry)), int64_t(c.megabytes) << 20) << c.value;
        // An accepted size is silent; a refused one must say something.
        EXPECT_EQ(out.empty(), c.accepted) << c.value << ": " << out;
    }
}

TEST(UciOption, TunablesStoredAndAnnounced) {
    struct Case {
        const char* line;
        int index;
        int32_t value;
        // The line gives the stored value as its default. The announced range does not limit what
        // is stored: 900 is kept and shown beside a maximum of 250.
        const char* announced;
    } cases[] = {
        {"setoption name KingSafetyCare1 value 120", SettingKingSafetyCare1, 120,
         "option name KingSafetyCare1 type spin default 120 min 0 max 200\n"},
        {"setoption name KingSafetyCare2 value 7", SettingKingSafetyCare2, 7,
         "option name KingSafetyCare2 type spin default 7 min 0 max 200\n"},
        {"setoption name FirstAspirationWindow value 30", SettingFirstAspirationWindow, 30,
         "option name FirstAspirationWindow type spin default 30 min 0 max 250\n"},
        {"setoption name SecondAspirationWindow value 900", SettingSecondAspirationWindow, 900,
         "option name SecondAspirationWindow type spin default 900 min 0 max 250\n"},
        {"setoption name KingSafetyUpperLimit value 1400", SettingKingSafetyUpperLimit, 1400,
         "option name KingSafetyUpperLimit type spin default 1400 min 0 max 1500\n"},
    };
    for (const auto& c : cases) {
        // Settings are global, so the old value is kept and put back at the end of the round;
        // otherwise later tests would run with altered tunables.
        const int32_t old = EngineSettings[c.index];
        EXPECT_EQ(Uci(c.line), "");
        EXPECT_EQ(EngineSettings[c.index], c.value) << c.line;
        BeginCapture();
        UciIdentify();
        // UciIdentify prints much more than this option, so the line is looked up within its
        // output.
        EXPECT_NE(EndCapture().find(c.announced), std::string::npos) << c.line;
        StoreSetting(c.index, old);
    }
    // The curve follows a stored king-safety value at once.
    const int32_t old = EngineSettings[SettingKingSafetyUpperLimit];
    Uci("setoption name KingSafetyUpperLimit value 1000");
    // Entry 100 is sampled under a limit of 1000 and then of 100. It must be larger under the
    // higher limit, which shows that the curve was rebuilt and not just the setting stored.
    const int32_t raised = kingDangerCurve[100];
    Uci("setoption name KingSafetyUpperLimit value 100");
    EXPECT_GT(raised, kingDangerCurve[100]);
    StoreSetting(SettingKingSafetyUpperLimit, old);
}

TEST(UciOption, ClearHashEmptiesTheTable) {
    NewGame(pos);
    StoreHash(pos, 77, 5, BoundExact, 0);
    int score = 0;
    Move move = 0;
    // Proves that the entry can be found; without this the 0 after clearing would also pass if
    // nothing had been stored. The score 77 lies inside the window from -100 to 100.
    ASSERT_EQ(ProbeHash(pos, 5, -100, 100, score, move), BoundExact);
    EXPECT_EQ(Uci("setoption name Clear Hash"), "");
    EXPECT_EQ(ProbeHash(pos, 5, -100, 100, score, move), 0);
}

// The other search's entries go when the option changes, not at the next go, where the
// clearing would eat the first move's time.
TEST(UciOption, SelectiveClearsTheTableAtOnce) {
    NewGame(pos);
    // Both directions are tried, and the table is filled again in each round because the previous
    // switch emptied it.
    for (const char* value : {"true", "false"}) {
        StoreHash(pos, 77, 5, BoundExact, 0);
        int score = 0;
        Move move = 0;
        ASSERT_EQ(ProbeHash(pos, 5, -100, 100, score, move), BoundExact);
        EXPECT_EQ(Uci((std::string("setoption name Selective value ") + value).c_str()), "");
        EXPECT_EQ(ProbeHash(pos, 5, -100, 100, score, move), 0) << value;
    }
}

// Standard input replaced by a pipe the test writes into.
class UciPipe : public testing::Test {
  protected:
    // The read end comes first, then the write end; -1 marks an end that is not open.
    int fds[2] = {-1, -1};
    // The line reader and the input poll keep their own idea of standard input, so the descriptor,
    // the handle and the pipe flag are all set to match the new pipe.
    void SetUp() override {
        ASSERT_EQ(pipe(fds), 0);
        SetInputDescriptor(fds[0]);
        stdinHandle = fds[0];
        stdinIsPipe = 1;
    }
    // Also called in the middle of a test to get a fresh pipe. Input is pointed back to the real
    // descriptor before the read end is closed, so nothing is left reading from a closed one.
    void TearDown() override {
        uciMode = 0;
        CloseWriter();
        SetInputDescriptor(STDIN_FILENO);
        stdinHandle = STDIN_FILENO;
        close(fds[0]);
    }
    // Nobody reads while this writes, so the text must fit into the pipe's buffer or the call
    // would block for good.
    void Write(const std::string& text) {
        ASSERT_EQ(write(fds[1], text.data(), text.size()), ssize_t(text.size()));
    }
    // May be called twice: the -1 keeps TearDown from closing a descriptor number that may since
    // belong to something else.
    void CloseWriter() {
        if (fds[1] >= 0) close(fds[1]);
        fds[1] = -1;
    }
    // Returns only when the search has answered, so an infinite search needs its ending command,
    // or a closed writer, in place beforehand.
    std::string Go(const char* params) {
        uciMode = 1;
        BeginCapture();
        GoCommand(pos, params);
        return EndCapture();
    }
};

TEST_F(UciPipe, InputWaitingCountsPipeBytesAndHeldLines) {
    char line[MaxLineLength];
    EXPECT_EQ(InputWaiting(), 0);
    Write("isready\n");
    EXPECT_GT(InputWaiting(), 0);
    // The length excludes the line feed: "isready" is 7 characters.
    ASSERT_EQ(ReadLine(line, sizeof line), 7);
    EXPECT_EQ(InputWaiting(), 0);
    // Both lines go out in one write, so the reader can take in more than the line it returns.
    Write("stop\nquit\n");
    ASSERT_GT(ReadLine(line, sizeof line), 0);
    EXPECT_STREQ(line, "stop");
    EXPECT_NE(InputWaiting(), 0); // "quit" is held by the reader, the pipe is empty
    ASSERT_GT(ReadLine(line, sizeof line), 0);
    EXPECT_STREQ(line, "quit");
    EXPECT_EQ(InputWaiting(), 0);
    CloseWriter();
    EXPECT_NE(InputWaiting(), 0); // the read that follows meets the end of input
    EXPECT_LT(ReadLine(line, sizeof line), 0);
}

TEST_F(UciPipe, NoLegalMoveAnswersNone) {
    const char* mated = "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3";
    SetFen(pos, mated);
    // A mated side gets a score line before the empty answer; stalemate below gets the answer
    // alone.
    EXPECT_EQ(Go(" depth 3"), "info depth 0 score mate 0\nbestmove (none)\n");
    SetFen(pos, "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"); // stalemate
    EXPECT_EQ(Go(" depth 3"), "bestmove (none)\n");
    // An infinite search still waits for "stop" before it answers.
    SetFen(pos, mated);
    Write("isready\nstop\n");
    EXPECT_EQ(Go(" infinite"), "info depth 0 score mate 0\nreadyok\nbestmove (none)\n");
}

// The search finds h1h8 mate and has nothing left to do, but an infinite search may answer only
// after "stop", the end of input or a command that cannot be handled meanwhile. Such a command is
// kept in pendingCommand, while "isready" and "setoption" are dealt with on the spot.
TEST_F(UciPipe, InfiniteSearchEndedByMateWaitsForStop) {
    const char* mateInOne = "k7/8/1K6/8/8/8/8/7R w - - 0 1";
    struct Case {
        const char* input;
        bool closeInput;
        const char* pending; // pendingCommand afterwards
    } cases[] = {
        {"isready\nsetoption name KingSafetyCare2 value 33\nstop\n", false, ""},
        {"isready\n", true, "quit"}, // end of input acts as "quit"
        {"position startpos\n", false, "position startpos"},
        {"go depth 1\n", false, "go depth 1"},
    };
    for (const Case& c : cases) {
        SetFen(pos, mateInOne);
        const uint64_t key = pos.hashKey;
        const int32_t care2 = EngineSettings[SettingKingSafetyCare2];
        Write(c.input);
        if (c.closeInput) CloseWriter();
        const std::string out = Go(" infinite");
        const size_t best = out.find("bestmove h1h8\n");
        ASSERT_NE(best, std::string::npos) << c.input << out;
        // "bestmove h1h8\n" is 14 characters, so this demands that the answer is the last thing
        // printed.
        EXPECT_EQ(best + 14, out.size()) << c.input << out;
        if (std::strstr(c.input, "isready")) { EXPECT_LT(out.find("readyok\n"), best) << c.input; }
        EXPECT_STREQ(pendingCommand, c.pending) << c.input;
        EXPECT_EQ(pos.hashKey, key) << c.input; // nothing read meanwhile touched the position
        if (std::strstr(c.input, "33")) { EXPECT_EQ(EngineSettings[SettingKingSafetyCare2], 33); }
        StoreSetting(SettingKingSafetyCare2, care2);
        // No driver runs here to take the deferred line, so it is cleared by hand before the next
        // row.
        pendingCommand[0] = '\0';
        if (c.closeInput) {
            // A closed writer cannot be reopened, so the following rows need a new pipe; the
            // fixture's own TearDown later closes that one.
            TearDown();
            SetUp();
        }
    }
}

TEST_F(UciPipe, CommandDuringSearchIsDeferredAndLaterLinesWait) {
    NewGame(pos);
    // The first line is answered during the search, the second ends it and is deferred, and the
    // third must stay unread so that the commands keep their order.
    Write("isready\nposition startpos moves e2e4\nisready\n");
    const std::string out = Go(" infinite");
    // Exactly one, although two were sent: a second "readyok" would mean that the search read past
    // the deferred command.
    EXPECT_EQ(Count(out, "readyok\n"), 1) << out;
    EXPECT_LT(out.find("readyok\n"), out.find("bestmove "));
    EXPECT_STREQ(pendingCommand, "position startpos moves e2e4");
    EXPECT_EQ(pos.sideToMove, White); // the deferred line has not run yet
    char line[MaxLineLength];
    ASSERT_GT(ReadLine(line, sizeof line), 0);
    EXPECT_STREQ(line, "isready"); // still there for the driver
    pendingCommand[0] = '\0';
    // A search that is unwinding after its stop polls on, but reads nothing more.
    Write("isready\n");
    uciMode = 1;
    // The idle case must come first: it leaves the line in the pipe, and the running case then
    // reads and answers that same line.
    for (int running : {0, 1}) {
        searchRunning = running;
        BeginCapture();
        PollInput(pos);
        EXPECT_EQ(EndCapture(), running ? "readyok\n" : "") << running;
    }
}

} // namespace
