// Chess960 against Stockfish's leaf counts (tests/data/chess960.epd): every start position,
// positions reached from them by random play, and hand-made castling cases; and make and
// unmake of every move of those positions.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "board/tables.h"
#include "frontend/frontend.h"
#include "movegen/generate.h"
#include "support/fixture.h"

namespace {

#if VOSSIK_CHECKS
constexpr int SuiteDepth = 2, DeepDepth = 3;
#else
constexpr int SuiteDepth = 3, DeepDepth = 4;
#endif
// Every position runs to SuiteDepth; the hand-made ones and every DeepEvery-th other one
// also to DeepDepth.
constexpr int DeepEvery = 32;

Position pos;

struct SuiteCase {
    std::string fen, note;
    std::vector<uint64_t> counts; // counts[d - 1] = leaves at depth d
};

std::vector<SuiteCase> ReadSuite() {
    std::vector<SuiteCase> cases;
    std::ifstream in(TestDataDir() + "/chess960.epd");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        SuiteCase c;
        const size_t hash = line.find('#');
        if (hash != std::string::npos) c.note = line.substr(hash + 1);
        const std::string body = line.substr(0, hash);
        const size_t semi = body.find(';');
        c.fen = body.substr(0, semi);
        for (size_t at = semi; at != std::string::npos; at = body.find(';', at + 1)) {
            int depth;
            unsigned long long n;
            if (std::sscanf(body.c_str() + at, "; D%d %llu", &depth, &n) == 2)
                c.counts.push_back(n);
        }
        cases.push_back(c);
    }
    return cases;
}

// The option on for one test, off again afterwards whatever happens.
struct Chess960On {
    Chess960On() { chess960 = true; }
    ~Chess960On() { chess960 = false; }
};

TEST(Perft960, SuiteMatchesStockfish) {
    const Chess960On on;
    const auto cases = ReadSuite();
    ASSERT_GE(cases.size(), 1260u);
    int starts = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const SuiteCase& c = cases[i];
        starts += c.note.find("start") != std::string::npos;
        SetFen(pos, c.fen);
        const bool deep = c.note.find("hand-made") != std::string::npos || i % DeepEvery == 0;
        const int depth = deep ? DeepDepth : SuiteDepth;
        ASSERT_GE(int(c.counts.size()), depth) << c.fen;
        EXPECT_EQ(Perft(pos, depth), c.counts[depth - 1]) << c.fen << " depth " << depth;
    }
    EXPECT_EQ(starts, 960);
}

// Every pseudo-legal move of every suite position: made, the views agree with a set-up
// from scratch (the key with the castling rooks' files), and unmade, the position is the
// same byte for byte.
TEST(Perft960, EveryMoveMakesAndUnmakesExactly) {
    const Chess960On on;
    int castlings = 0;
    for (const SuiteCase& c : ReadSuite()) {
        SetFen(pos, c.fen);
        static Position before;
        before = pos;
        Move list[MaxMoves];
        const int n = GenerateN(pos, list, GenerateAP(pos, list, 0));
        for (int i = 0; i < n; ++i) {
            if (MoveKindOf(list[i]) == MoveKingCapture) continue;
            castlings += MoveKindOf(list[i]) == MoveCastle;
            UndoRecord undo;
            DoMove(pos, list[i], undo);
            ASSERT_TRUE(PositionIsConsistent(pos)) << c.fen << " move " << list[i];
            const uint64_t made = pos.hashKey;
            SetupPosition(pos);
            ASSERT_EQ(pos.hashKey, made) << c.fen << " move " << list[i];
            UndoMove(pos, undo);
            ASSERT_EQ(std::memcmp(pos.board, before.board, sizeof pos.board), 0) << c.fen;
            ASSERT_EQ(pos.hashKey, before.hashKey) << c.fen << " move " << list[i];
            ASSERT_EQ(std::memcmp(pos.alreadyMoved, before.alreadyMoved, 2), 0) << c.fen;
            ASSERT_TRUE(PositionIsConsistent(pos)) << c.fen;
        }
    }
    EXPECT_GT(castlings, 100);
}

} // namespace
