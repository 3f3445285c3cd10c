// The selective search: exchange evaluation, its table entries, legal moves under every
// kind of limit, mates, repetitions, and a reproducible bench.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "board/tables.h"
#include "frontend/bench.h"
#include "frontend/frontend.h"
#include "movegen/generate.h"
#include "search/hash.h"
#include "search/search.h"
#include "search/selective.h"
#include "search/threads.h"
#include "support/fixture.h"

namespace {

std::string MoveText(Move m) {
    static Position standard; // standard castling: the notation needs no more
    NewGame(standard);
    char text[8];
    UciMoveText(standard, m, text);
    return text;
}

class SelectiveTest : public testing::Test {
  protected:
    void SetUp() override {
        pos = std::make_unique<Position>();
        NewGame(*pos);
        uciMode = 0;
        searchReports = 0;
        pollCounter = 0;
        selectiveSearch = 1;
        MatchTableToSearch();
        ClearHash();
    }
    void TearDown() override {
        searchReports = 1;
        selectiveSearch = 0;
        MatchTableToSearch();
    }
    Position& Load(const std::string& fen) {
        NewGame(*pos);
        SetFen(*pos, fen);
        return *pos;
    }
    void PlayGameMoves(const std::vector<std::string>& moves) {
        for (const std::string& text : moves) {
            const Move m = ParseMove(*pos, text.c_str());
            ASSERT_NE(m, 0u) << text;
            DoMove(*pos, m, pos->history[pos->gamePly]);
            PassGameMove(*pos);
        }
    }
    std::unique_ptr<Position> pos;
};

TEST_F(SelectiveTest, StaticExchange) {
    struct {
        const char* fen;
        const char* move;
        int expected;
    } cases[] = {
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", 100},       // free pawn
        {"4k3/8/2p5/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", 0},       // pawn for pawn
        {"4k3/8/2p5/3p4/8/8/3Q4/4K3 w - - 0 1", "d2d5", -800},    // queen for a pawn
        {"4k3/3r4/8/3p4/8/8/3R4/3RK3 w - - 0 1", "d2d5", 100},    // rooks behind: x-ray
        {"3rk3/3r4/8/3p4/8/8/3R4/3RK3 w - - 0 1", "d2d5", -400},  // outnumbered
        {"4k3/8/8/3n4/8/4N3/8/4K3 w - - 0 1", "e3d5", 300},       // undefended knight
        {"4k3/8/4p3/3b4/8/8/8/3RK3 w - - 0 1", "d1d5", -200},     // rook for a bishop
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", "e5d6", 100},       // en passant
        {"7k/3P4/8/8/8/8/8/4K3 w - - 0 1", "d7d8q", 800},         // promotion
        {"4k3/3P4/8/8/8/8/8/4K3 w - - 0 1", "d7d8q", -100},       // the king takes
        {"3rk3/2P5/8/8/8/8/8/4K3 w - - 0 1", "c7d8q", 500 + 800}, // capturing promotion
        {"4k3/8/8/3p4/4K3/8/8/8 w - - 0 1", "e4d5", 100},         // king takes a free pawn
        {"4k3/8/2p5/3p4/4K3/8/8/8 w - - 0 1", "e4d5", -19900},    // king into a defender
    };
    for (const auto& c : cases) {
        Position& p = Load(c.fen);
        const Move m = ParseMove(p, c.move);
        ASSERT_NE(m, 0u) << c.fen;
        EXPECT_EQ(StaticExchange(p, m), c.expected) << c.fen << " " << c.move;
    }
}

TEST_F(SelectiveTest, TableEntriesCountMatesFromTheNodeAndPreferDepth) {
    Position& p = Load("4k3/8/8/8/8/8/8/4K2R w K - 0 1");
    int score, depth, bound;
    Move move;
    // A mate five plies below a node at ply 3 is a mate five plies below it at ply 7.
    StoreSelective(p, 3, MateScore - 8, 6, BoundExact, 0);
    ASSERT_EQ(ProbeSelective(p, 7, score, depth, bound, move), 1);
    EXPECT_EQ(score, MateScore - 12);
    StoreSelective(p, 2, 4 - MateScore, 6, BoundExact, 0);
    ASSERT_EQ(ProbeSelective(p, 4, score, depth, bound, move), 1);
    EXPECT_EQ(score, 6 - MateScore);

    // A shallow bound of the same search keeps the deeper entry and its move.
    const Move m = ParseMove(p, "h1h8");
    StoreSelective(p, 1, 50, 9, BoundLower, m);
    StoreSelective(p, 1, -20, 2, BoundUpper, 0);
    ASSERT_EQ(ProbeSelective(p, 1, score, depth, bound, move), 1);
    EXPECT_EQ(score, 50);
    EXPECT_EQ(depth, 9);
    EXPECT_EQ(move, m);
    // An exact result replaces it, and a store without a move keeps the old one.
    StoreSelective(p, 1, 30, 2, BoundExact, 0);
    ASSERT_EQ(ProbeSelective(p, 1, score, depth, bound, move), 1);
    EXPECT_EQ(score, 30);
    EXPECT_EQ(bound, BoundExact);
    EXPECT_EQ(move, m);

    // Two positions of one pair both stay.
    Position other = p;
    other.hashKey = p.hashKey ^ 1;
    StoreSelective(other, 1, 70, 3, BoundExact, 0);
    EXPECT_EQ(ProbeSelective(p, 1, score, depth, bound, move), 1);
    EXPECT_EQ(score, 30);
    EXPECT_EQ(ProbeSelective(other, 1, score, depth, bound, move), 1);
    EXPECT_EQ(score, 70);
}

// Calls visit on each position along seeded random games from the perft positions;
// returns how many there were.
int ForEachWalkPosition(Position& pos, const std::function<void(Position&)>& visit) {
    std::ifstream in(TestDataDir() + "/standard.epd");
    std::vector<std::string> starts;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') starts.push_back(line.substr(0, line.find(" ;")));
    EXPECT_GE(starts.size(), 7u);
    std::mt19937 random(2024);
    int positions = 0;
    for (const std::string& start : starts) {
        NewGame(pos);
        SetFen(pos, start);
        for (int ply = 0; ply < 50; ++ply) {
            const std::vector<Move> legal = LegalMoves(pos);
            if (legal.empty()) break;
            ++positions;
            visit(pos);
            DoMove(pos, legal[random() % legal.size()], pos.history[pos.gamePly]);
            PassGameMove(pos);
        }
    }
    return positions;
}

TEST_F(SelectiveTest, GivesCheckAgreesWithTheAttackTest) {
    ForEachWalkPosition(*pos, [](Position& p) {
        for (Move m : LegalMoves(p)) {
            UndoRecord undo;
            DoMove(p, m, undo);
            SwitchSides(p);
            const int check = IsAttacked(p, p.kingSquare[p.sideToMove]);
            SwitchSides(p);
            UndoMove(p, undo);
            EXPECT_EQ(GivesCheck(p, m), check)
                << MoveText(m) << " in a game from move " << p.moveNumber;
        }
    });
    // Castling onto a check, and a discovered check by en passant.
    const struct {
        const char* fen;
        const char* move;
    } rare[] = {{"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1"},
                {"8/8/8/1k1pP2R/8/8/8/4K3 w - d6 0 2", "e5d6"}};
    for (const auto& c : rare) {
        Position& p = Load(c.fen);
        EXPECT_EQ(GivesCheck(p, ParseMove(p, c.move)), 1) << c.fen;
    }
}

TEST_F(SelectiveTest, BestMovesAreLegalUnderEveryLimit) {
    const struct {
        int mode;
        int32_t limit;
    } limits[] = {{SearchDepth, 1}, {SearchDepth, 5}, {SearchNodes, 3000}};
    const int positions = ForEachWalkPosition(*pos, [&](Position& p) {
        const std::vector<Move> legal = LegalMoves(p);
        for (const auto& l : limits) {
            p.bestRootMove = 0;
            Think(p, {l.mode, l.limit});
            EXPECT_NE(std::find(legal.begin(), legal.end(), Move(p.bestRootMove)), legal.end())
                << "limit " << l.limit << " in a game at move " << p.moveNumber;
            EXPECT_EQ(p.searchPly, 1);
        }
    });
    EXPECT_GE(positions, 300);
}

TEST_F(SelectiveTest, FindsMatesInOneToThree) {
    struct {
        const char* fen;
        const char* move;
        int moves;
    } cases[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "d1d8", 1},
        {"3r2k1/8/8/8/8/8/5PPP/6K1 b - - 0 1", "d8d1", 1},
        {"r1b2k1r/ppp1bppp/8/1B1Q4/5q2/2P5/PPP2PPP/R3R1K1 w - - 1 1", "d5d8", 2},
        {"1k5r/pP3ppp/3p2b1/1BN1n3/1Q2P3/P1B5/KP3P1P/7q w - - 1 1", "c5a6", 3},
        {"r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1", "f8c5", 3},
    };
    for (const auto& c : cases) {
        Load(c.fen);
        ClearHash();
        const int score = Think(*pos, {SearchDepth, 2 * c.moves + 4});
        EXPECT_EQ(score, MateScore - 2 * c.moves) << c.fen;
        EXPECT_EQ(MoveText(Move(pos->bestRootMove)), c.move) << c.fen;
    }
}

TEST_F(SelectiveTest, MatedAndStalematedRoots) {
    Load("rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3");
    EXPECT_EQ(Think(*pos, {SearchDepth, 3}), 1 - MateScore);
    EXPECT_EQ(pos->bestRootMove, 0);
    EXPECT_EQ(pos->gameState, BlackMated);
    Load("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
    EXPECT_EQ(Think(*pos, {SearchDepth, 3}), 0);
    EXPECT_EQ(pos->bestRootMove, 0);
    EXPECT_EQ(pos->gameState, DrawStalemate);
}

TEST_F(SelectiveTest, RepetitionsOfTheGameAndOfTheSearchAreDraws) {
    // Without its queen Black is lost. Ng8 repeats a position of this game: once more is
    // not yet a draw, White need not repeat it; a third time is.
    Load("rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    PlayGameMoves({"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1"});
    EXPECT_LT(Think(*pos, {SearchDepth, 6}), -500);
    PlayGameMoves({"f6g8", "g1f3", "g8f6", "f3g1"});
    EXPECT_EQ(Think(*pos, {SearchDepth, 6}), 0);
    EXPECT_EQ(MoveText(Move(pos->bestRootMove)), "f6g8");

    // A rook down and mated on the back rank otherwise, White checks for ever:
    // Qg5+ Kh8 Qf6+ Kg8 Qg5+.
    Load("q4rk1/5p1p/7Q/8/8/8/5PPP/6K1 w - - 0 1");
    EXPECT_EQ(Think(*pos, {SearchDepth, 10}), 0);
    EXPECT_EQ(MoveText(Move(pos->bestRootMove)), "h6g5");
}

TEST_F(SelectiveTest, HelperThreadsSearchSelectivelyToo) {
    searchThreads = 4;
    const struct {
        const char* fen;
        int mode;
        int32_t limit;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", SearchDepth, 10},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", SearchTime, 150},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", SearchNodes, 40000},
    };
    for (const auto& c : cases) {
        Load(c.fen);
        const std::vector<Move> legal = LegalMoves(*pos);
        Think(*pos, {c.mode, c.limit});
        EXPECT_FALSE(HelpersRunning()) << c.fen;
        EXPECT_NE(std::find(legal.begin(), legal.end(), Move(pos->bestRootMove)), legal.end())
            << c.fen;
        EXPECT_GT(NodesAllThreads(*pos), int64_t(pos->nodeCount)) << c.fen;
    }
    Load("1k5r/pP3ppp/3p2b1/1BN1n3/1Q2P3/P1B5/KP3P1P/7q w - - 1 1");
    EXPECT_EQ(Think(*pos, {SearchDepth, 10}), MateScore - 6);
    EXPECT_EQ(MoveText(Move(pos->bestRootMove)), "c5a6");
    searchThreads = 1;
}

TEST_F(SelectiveTest, BenchIsReproducible) {
    const int64_t first = RunBench(*pos, 8, 0);
    const int64_t second = RunBench(*pos, 8, 0);
    EXPECT_EQ(first, second);
    selectiveSearch = 0;
    MatchTableToSearch();
    EXPECT_NE(RunBench(*pos, 4, 0), first);
}

} // namespace
