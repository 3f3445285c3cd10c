// Saved games: algebraic notation with disambiguation and check marks, the FEN writer and
// the PGN file of a game, a set-up one included.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "frontend/frontend.h"
#include "support/fixture.h"

namespace {

// Shared ground for the saved-game tests: moves are entered as typed text, then written out as
// algebraic notation or as a whole file. Every test gets its own object and therefore its own
// position.
struct Pgn : testing::Test {
    std::unique_ptr<Position> pos = std::make_unique<Position>();
    void SetUp() override {
        NewGame(*pos);
        // The counter is global and not part of the position, so it is cleared here to keep plies
        // of an earlier test out of the game.
        gamePliesPlayed = 0;
    }
    // The move is written but not played. Since the function returns a value it cannot use ASSERT,
    // so after a failed parse it still goes on with move 0.
    std::string San(const char* text) {
        const Move move = ParseMove(*pos, text);
        EXPECT_NE(move, 0u) << text;
        char buf[16];
        SanText(*pos, move, buf);
        return buf;
    }
    // The same steps as a real game move, with the ply counted as well. A failed assertion leaves
    // this function but not the calling test, which continues without that move.
    void Play(const char* text) {
        const Move move = ParseMove(*pos, text);
        ASSERT_NE(move, 0u) << text;
        DoMove(*pos, move, pos->history[pos->gamePly]);
        PassGameMove(*pos);
        gamePliesPlayed += 1;
    }
    // Writes the game to a temporary file, reads it back whole and deletes it. The human's side is
    // named "?" in the tags and the other side "Vossik".
    std::string Saved(int humanColour, const char* result) {
        // ctest runs the tests of this file side by side: one file name each.
        const std::string path = testing::TempDir() + "vossik-test-" +
                                 testing::UnitTest::GetInstance()->current_test_info()->name() +
                                 ".pgn";
        EXPECT_EQ(SavePgn(*pos, path.c_str(), humanColour, result), 1);
        std::ifstream file(path);
        std::stringstream text;
        text << file.rdbuf();
        std::remove(path.c_str());
        return text.str();
    }
};

// The input is whatever the parser accepts, the output is the strict form. Rooks on a1 and a5
// share a file, so the rank tells them apart: R1a3. The queen on a1 shares its file with a3 and
// its rank with c1, so it needs both: Qa1b2. The knight on e2 is pinned by the rook on e7, which
// leaves Nd4 without an addition.
TEST_F(Pgn, AlgebraicNotation) {
    const struct {
        const char *fen, *move, *san;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4", "e4"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "g1f3", "Nf3"},
        // Rivals on the same rank, the same file, and on both.
        {"4k3/8/8/8/8/8/8/R4RK1 w - - 0 1", "Rae1", "Rae1+"},
        {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", "a1a3", "R1a3"},
        {"4k3/8/8/8/8/Q7/8/Q1Q1K3 w - - 0 1", "Qa1b2", "Qa1b2"},
        // A pinned rival is no rival.
        {"4k3/4r3/8/8/8/8/2N1N3/4K3 w - - 0 1", "c2d4", "Nd4"},
        {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2", "exd5", "exd5"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "exd6", "exd6"},
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a8", "a8=Q+"},
        {"3r1k2/4P3/8/8/8/8/8/4K3 w - - 0 1", "exd8n", "exd8=N"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "O-O-O", "O-O-O"},
        {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "O-O", "O-O+"},
        {"kr6/8/8/8/8/8/P5PP/7K b - - 0 1", "Rb1", "Rb1#"},
        {"7k/8/8/8/8/8/2p5/K7 b - - 0 1", "c1r", "c1=R+"},
    };
    for (const auto& c : cases) {
        SetFen(*pos, c.fen);
        // Taken before San, so the comparison covers both parsing the move and writing it.
        const uint64_t key = pos->hashKey;
        EXPECT_EQ(San(c.move), c.san) << c.fen;
        EXPECT_EQ(pos->hashKey, key) << "the position is left as it was";
        EXPECT_TRUE(PositionIsConsistent(*pos));
    }
}

// The comparison is text against text, so the rows give all six fields and list the castling
// rights in the order KQkq.
TEST_F(Pgn, FenTextReadsBackAlike) {
    for (const char* fen :
         {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
          "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2",
          "r3k2r/8/8/8/8/8/8/R3K2R b Kq - 5 30", "8/8/8/8/8/8/1k6/K7 w - - 0 1"}) {
        SetFen(*pos, fen);
        char text[128];
        FenText(*pos, text);
        EXPECT_EQ(std::string(text), fen);
    }
}

TEST_F(Pgn, GameFromTheStart) {
    for (const char* move : {"e4", "e5", "Nf3", "Nc6", "Lb5", "a6", "Lxc6", "dxc6", "O-O"})
        Play(move);
    const std::string text = Saved(White, "*");
    // The tag between these two pieces holds the date and changes from day to day, so the text is
    // compared before and after it. The German input "Lb5" must appear as "Bb5" in the file.
    EXPECT_EQ(text.substr(0, text.find("[Date")),
              "[Event \"Vossik console game\"]\n[Site \"?\"]\n");
    const std::string rest = text.substr(text.find("[Round"));
    EXPECT_EQ(rest, "[Round \"-\"]\n[White \"?\"]\n[Black \"Vossik\"]\n[Result \"*\"]\n\n"
                    "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Bxc6 dxc6 5. O-O *\n");
    EXPECT_EQ(gamePliesPlayed, 9) << "the game is kept";
}

// The FEN tag must hold the position the game began from, not the one after the last move. Black
// moves first, so the text opens with "20..." and White's reply starts number 21.
TEST_F(Pgn, SetUpGameWithBlackToMove) {
    SetFen(*pos, "4k3/8/8/8/8/8/4P3/4K3 b - - 0 20");
    Play("Kd7");
    Play("e4");
    Play("Kc6");
    const std::string text = Saved(Black, "1/2-1/2");
    EXPECT_NE(
        text.find("[White \"Vossik\"]\n[Black \"?\"]\n[Result \"1/2-1/2\"]\n[SetUp \"1\"]\n"
                  "[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 0 20\"]\n\n20... Kd7 21. e4 Kc6 1/2-1/2\n"),
        std::string::npos)
        << text;
}

TEST_F(Pgn, LongMovetextIsWrapped) {
    // The knights go out and back: forty plies of one game.
    for (int i = 0; i < 10; ++i)
        for (const char* move : {"Nf3", "Nf6", "Ng1", "Ng8"}) Play(move);
    const std::string text = Saved(White, "*");
    std::istringstream lines(text);
    std::string line;
    int movetextLines = 0;
    while (std::getline(lines, line)) {
        EXPECT_LE(line.size(), 79u) << line;
        // Tag lines and blank lines are left out, so the count covers the moves alone and a value
        // above 1 proves that they were wrapped.
        movetextLines += !line.empty() && line[0] != '[';
    }
    EXPECT_GT(movetextLines, 1);
    EXPECT_NE(text.find("20. Ng1 Ng8 *\n"), std::string::npos) << text;
}

TEST_F(Pgn, UnwritablePathFails) {
    // The first path is a folder and the second lies in a folder that does not exist, so neither
    // can be opened as a file and SavePgn has to return 0.
    EXPECT_EQ(SavePgn(*pos, testing::TempDir().c_str(), White, "*"), 0);
    EXPECT_EQ(SavePgn(*pos, "/nonexistent-folder/game.pgn", White, "*"), 0);
}

} // namespace
