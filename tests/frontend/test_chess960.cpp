// Chess960 in the front end: the FEN readers and writer, castling as the king taking its
// rook in UCI, the refusals, and the standard game untouched with the option off.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "support/fixture.h"

namespace {

Position pos;

std::string Uci(const std::string& line) { return RunUciLine(pos, line); }

struct Chess960On {
    Chess960On() { chess960 = true; }
    ~Chess960On() { chess960 = false; }
};

std::string Fen(const Position& p) {
    char text[128];
    FenText(p, text);
    return text;
}

int ParseFenText(Position& p, const std::string& fen) {
    std::vector<char> text(fen.begin(), fen.end());
    text.push_back('\0');
    char* rest = nullptr;
    return ParseFen(p, text.data(), &rest);
}

// Shredder-FEN and X-FEN of one position read alike; the writer gives X-FEN, which reads
// back to the same position and key.
TEST(Chess960Fen, ShredderAndXFenReadAlikeAndXFenIsWritten) {
    const Chess960On on;
    const struct {
        const char *shredder, *xfen;
    } cases[] = {
        {"bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w GEge - 0 1",
         "bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w KQkq - 0 1"},
        {"r3k2r/8/8/8/8/8/8/RR2K2R w HBha - 0 1", "r3k2r/8/8/8/8/8/8/RR2K2R w KBkq - 0 1"},
        // The a1 rook is Black's: b1 is White's outermost.
        {"1r1k4/8/8/8/8/8/8/rRK4R b BH - 3 9", "1r1k4/8/8/8/8/8/8/rRK4R b KQ - 3 9"},
        {"rk4rr/8/8/8/8/8/8/RK3RR1 w Fh - 0 1", "rk4rr/8/8/8/8/8/8/RK3RR1 w Fk - 0 1"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1",
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
    };
    for (const auto& c : cases) {
        SetFen(pos, c.shredder);
        const uint64_t key = pos.hashKey;
        EXPECT_EQ(Fen(pos), c.xfen) << c.shredder;
        SetFen(pos, c.xfen);
        EXPECT_EQ(pos.hashKey, key) << c.xfen;
        EXPECT_EQ(Fen(pos), c.xfen);
    }
    // The same board with the inner rook's right instead of the outer one's is another
    // position, with another key.
    SetFen(pos, "r3k2r/8/8/8/8/8/8/RR2K2R w HBha - 0 1");
    const uint64_t inner = pos.hashKey;
    SetFen(pos, "r3k2r/8/8/8/8/8/8/RR2K2R w HAha - 0 1");
    EXPECT_NE(pos.hashKey, inner);
}

// A FEN that cannot be played is refused with one message and the position is kept.
TEST(Chess960Fen, BadCastlingRightsAreRefusedAndThePositionKept) {
    const struct {
        bool on;
        const char *fen, *message;
    } cases[] = {
        {true, "4k3/8/8/8/8/8/8/R3K3 w HA - 0 1",
         "FEN castling right 'H': no white rook on the h-file of its first rank!"},
        {true, "4k3/8/8/8/8/8/8/4K2R w Q - 0 1",
         "FEN castling right 'Q': no white rook on the a-file side of its king!"},
        {true, "r3k2r/8/8/8/8/8/8/R3KR1R w HFha - 0 1",
         "FEN castling field 'HFha' gives the white king two rooks on one wing!"},
        {true, "r3k2r/8/8/8/8/8/8/R3K2R w KHkq - 0 1", nullptr}, // one rook named twice
        {true, "4k3/8/8/8/8/8/8/K1R4R w HC - 0 1",
         "FEN castling right 'H': the white king does not stand between its rooks on its "
         "first rank!"},
        {true, "4k3/8/8/8/8/8/4K3/R6R w HA - 0 1",
         "FEN castling right 'H': the white king does not stand between its rooks on its "
         "first rank!"},
        {false, "bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w GEge - 0 1",
         "FEN castling field 'GEge' names rook files: that is Chess960, and UCI_Chess960 is off!"},
    };
    for (const auto& c : cases) {
        chess960 = c.on;
        NewGame(pos);
        const uint64_t key = pos.hashKey;
        BeginCapture();
        const int read = ParseFenText(pos, c.fen);
        const std::string out = EndCapture();
        chess960 = false;
        if (!c.message) {
            EXPECT_EQ(read, 1) << c.fen << out;
            continue;
        }
        EXPECT_EQ(read, 0) << c.fen;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.fen << "\n" << out;
        EXPECT_EQ(out.find('\n'), out.rfind('\n')) << "one message: " << out;
        EXPECT_EQ(pos.hashKey, key) << c.fen;
        EXPECT_EQ(Fen(pos), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    }
}

// Castling in UCI: the king taking its rook in and out with the option on, the two-square
// king move where it cannot mean anything else, and the standard forms with it off.
TEST(Chess960Uci, CastlingIsTheKingTakingItsRook) {
    const struct {
        bool on;
        const char *position, *expectFen, *error;
    } cases[] = {
        // Standard start squares: "e1h1" in Chess960, "e1g1" in both.
        {true, "fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1h1 e8a8",
         "2kr3r/8/8/8/8/8/8/R4RK1 w - - 2 2", nullptr},
        {true, "fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1g1 e8c8",
         "2kr3r/8/8/8/8/8/8/R4RK1 w - - 2 2", nullptr},
        {false, "fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1g1 e8c8",
         "2kr3r/8/8/8/8/8/8/R4RK1 w - - 2 2", nullptr},
        {false, "fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1h1", nullptr, "Impossible Move."},
        // King and rook swap squares; a king that castles without moving.
        {true, "fen 4k3/8/8/8/8/8/8/5KR1 w G - 0 1 moves f1g1", "4k3/8/8/8/8/8/8/5RK1 b - - 1 1",
         nullptr},
        {true, "fen 4k3/8/8/8/8/8/8/R1K3R1 w GA - 0 1 moves c1a1",
         "4k3/8/8/8/8/8/8/2KR2R1 b - - 1 1", nullptr},
        // Next to its castling square the king's step is a step.
        {true, "fen 4k3/8/8/8/8/8/8/5K1R w H - 0 1 moves f1g1", "4k3/8/8/8/8/8/8/6KR b - - 1 1",
         nullptr},
        // The rook on b1 shields c1 from the queen on a1: castling would leave the king in
        // check.
        {true, "fen 1r1k4/8/8/8/8/8/8/qRK5 w B - 0 1 moves c1b1", nullptr,
         "Great Castling not allowed, alreadymoved-flag = 1."},
        // Castling through an attacked square.
        {true, "fen k4r2/8/8/8/8/8/8/1K5R w H - 0 1 moves b1h1", nullptr,
         "Small Castling not allowed, alreadymoved-flag = 2."},
    };
    for (const auto& c : cases) {
        chess960 = c.on;
        const std::string out = Uci(std::string("position ") + c.position);
        if (c.expectFen) {
            EXPECT_EQ(out, "") << c.position;
            EXPECT_EQ(Fen(pos), c.expectFen) << c.position;
        } else {
            EXPECT_NE(out.find(c.error), std::string::npos) << c.position << "\n" << out;
        }
        chess960 = false;
    }
    // Out: both castlings of a position, in either notation.
    char text[8];
    int castlings = 0;
    chess960 = true;
    Uci("position fen 4k3/8/8/8/8/8/5PPP/1R2K2R w HB - 0 1");
    for (Move m : LegalMoves(pos)) {
        if (MoveKindOf(m) != MoveCastle) continue;
        ++castlings;
        UciMoveText(pos, m, text);
        EXPECT_TRUE(std::string(text) == "e1h1" || std::string(text) == "e1b1") << text;
        chess960 = false;
        UciMoveText(pos, m, text);
        EXPECT_TRUE(std::string(text) == "e1g1" || std::string(text) == "e1c1") << text;
        chess960 = true;
    }
    chess960 = false;
    EXPECT_EQ(castlings, 2);
}

// The PGN of a Chess960 game names the variant and its start position in X-FEN.
TEST(Chess960Pgn, VariantSetUpAndFenTags) {
    const Chess960On on;
    Uci("position fen bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w GEge - 0 1 moves h1g3 h8g6 "
        "f1g1");
    const std::string path = testing::TempDir() + "/chess960.pgn";
    ASSERT_EQ(SavePgn(pos, path.c_str(), White, "*"), 1);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string pgn = text.str();
    EXPECT_NE(pgn.find("[Variant \"Chess960\"]\n[SetUp \"1\"]\n[FEN \"bqnbrkrn/pppppppp/8/8/8/8/"
                       "PPPPPPPP/BQNBRKRN w KQkq - 0 1\"]\n"),
              std::string::npos)
        << pgn;
    EXPECT_NE(pgn.find("1. Ng3 Ng6 2. O-O *"), std::string::npos) << pgn;
    std::remove(path.c_str());
}

} // namespace
