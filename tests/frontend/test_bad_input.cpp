// Bad input in-process: the kept fuzz inputs and the seed sessions replayed through the
// fuzzer's own session (no crash, no sanitizer report, no broken session rule), and the
// FEN set-ups of the UCI position command that the engine mends or refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "board/tables.h"
#include "channels/io.h"
#include "frontend/frontend.h"
#include "fuzz/fuzz_session.h"
#include "support/fixture.h"

namespace {

// RunSession() answers null for a session without failure and a text otherwise. The failure text
// is streamed only when the check fails, so a null pointer is not printed on success.
TEST(FuzzReplay, KeptInputsAndSeedSessions) {
    fuzz::SetUp();
    int replayed = 0;
    for (const char* dir : {"regressions", "corpus"}) {
        const std::filesystem::path path =
            std::filesystem::path(TestDataDir()) / ".." / "fuzz" / dir;
        // The iterator throws if the folder is missing, which fails the test instead of skipping
        // the replay.
        for (const auto& entry : std::filesystem::directory_iterator(path)) {
            std::ifstream file(entry.path(), std::ios::binary);
            const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
            const char* failure =
                fuzz::RunSession(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            EXPECT_EQ(failure, nullptr) << entry.path() << ": " << failure;
            ++replayed;
        }
    }
    fuzz::TearDown();
    // Guards against a pass with nothing tested: empty folders would run no session and report no
    // failure.
    EXPECT_GE(replayed, 10);
}

Position pos;

std::string Uci(const std::string& line) { return RunUciLine(pos, line); }

TEST(BadFen, ImpossibleCastlingRightsAreDroppedWithTheKeyExact) {
    // A right is kept only with king and rook on their standard squares. In the first case a1 has
    // a white rook but h1 is empty and Black has no rooks, so of KQkq only Q stays. In the fourth
    // the rook on h8 is White's, so k goes and q stays.
    const char* const cases[][2] = {
        // given, the same position as it is kept
        {"4k3/8/8/8/8/8/8/R3K3 w KQkq - 0 1", "4k3/8/8/8/8/8/8/R3K3 w Q - 0 1"},
        {"r3k2r/8/8/8/8/8/8/4K2R b KQkq - 0 1", "r3k2r/8/8/8/8/8/8/4K2R b Kkq - 0 1"},
        {"r3k2r/8/8/8/8/8/8/R4K1R w KQkq - 0 1", "r3k2r/8/8/8/8/8/8/R4K1R w kq - 0 1"},
        {"r3k1nR/8/8/8/8/8/8/4K3 w KQkq - 0 1", "r3k1nR/8/8/8/8/8/8/4K3 w q - 0 1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"},
    };
    for (const auto& c : cases) {
        static Position want;
        SetFen(want, c[1]);
        EXPECT_EQ(Uci(std::string("position fen ") + c[0]), "") << c[0];
        EXPECT_EQ(pos.alreadyMoved[White], want.alreadyMoved[White]) << c[0];
        EXPECT_EQ(pos.alreadyMoved[Black], want.alreadyMoved[Black]) << c[0];
        // The wanted key comes from a FEN that names only the real rights, so a flag dropped
        // without its share of the key shows up here.
        EXPECT_EQ(pos.hashKey, want.hashKey) << c[0];
        EXPECT_TRUE(PositionIsConsistent(pos)) << c[0];
    }
}

TEST(BadFen, UnplayablePositionsLeaveThePreviousOne) {
    // With White to move, the kings on a8 and b8 touch, and the rook on e7 attacks e8: in both,
    // Black is in check out of turn.
    const char* const cases[][2] = {
        {"P3k3/8/8/8/8/8/8/4K3 w - - 0 1", "a pawn on the first or last rank!"},
        {"4k3/8/8/8/8/8/8/p3K3 b - - 0 1", "a pawn on the first or last rank!"},
        {"kK6/8/8/8/8/8/8/8 w - - 0 1", "the side not to move is in check!"},
        {"4k3/4R3/8/8/8/8/8/4K3 w - - 0 1", "the side not to move is in check!"},
        {"8/8/8/8/8/8/8/K7 w - - 0 1", "exactly one king of each colour!"},
    };
    // Two moves are played first, so a refusal that fell back to the start position would differ
    // from the copy.
    Uci("position startpos moves e2e4 e7e5");
    static Position before;
    before = pos;
    for (const auto& c : cases) {
        // The move list behind a refused FEN must not reach the kept position either.
        const std::string out = Uci(std::string("position fen ") + c[0] + " moves a1a2");
        EXPECT_NE(out.find(c[1]), std::string::npos) << c[0] << ": " << out;
        EXPECT_EQ(std::memcmp(&pos, &before, sizeof pos), 0) << c[0];
    }
}

TEST(BadFen, UnclearMoveIsOneUciLine) {
    // Both knights, on b1 and f1, reach d2, so "Nd2" names no single move.
    const std::string out = Uci("position fen 4k3/8/8/8/8/8/8/1N2KN2 w - - 0 1 moves Nd2");
    EXPECT_NE(out.find("(Unclear Move: b1 f1)"), std::string::npos) << out;
    // Steps from line start to line start; past the closing newline `at` equals the size and the
    // loop ends.
    for (size_t at = 0; at < out.size(); at = out.find('\n', at) + 1)
        EXPECT_EQ(out.compare(at, 12, "info string "), 0) << out;
}

} // namespace
