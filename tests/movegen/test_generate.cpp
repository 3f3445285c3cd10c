// Order, codes and the edge cases of the two generators.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "board/tables.h"
#include "movegen/generate.h"
#include "movegen/order.h"
#include "support/fixture.h"

namespace {

Position pos;

std::vector<Move> Captures(const Position& p) {
    Move list[MaxMoves];
    return std::vector<Move>(list, list + GenerateAP(p, list, 0));
}
std::vector<Move> Quiet(const Position& p) {
    Move list[MaxMoves];
    return std::vector<Move>(list, list + GenerateN(p, list, 0));
}
std::vector<Move> From(const std::vector<Move>& moves, int square) {
    std::vector<Move> out;
    for (Move m : moves)
        if (MoveFrom(m) == square) out.push_back(m);
    return out;
}
bool Contains(const std::vector<Move>& moves, Move m) {
    for (Move x : moves)
        if (x == m) return true;
    return false;
}

TEST(Generate, StartPositionOrder) {
    NewGame(pos);
    EXPECT_TRUE(Captures(pos).empty());
    std::vector<Move> expected = {
        MakeMove(Knight, B1, A3, MoveNormal), MakeMove(Knight, B1, C3, MoveNormal),
        MakeMove(Knight, G1, F3, MoveNormal), MakeMove(Knight, G1, H3, MoveNormal)};
    for (int s = A2; s <= H2; ++s) {
        expected.push_back(MakeMove(Pawn, s, s + 8, MoveNormal));
        expected.push_back(MakeMove(Pawn, s, s + 16, MoveDoublePush));
    }
    EXPECT_EQ(Quiet(pos), expected);
    EXPECT_EQ(expected[13], Move(79969)); // e2-e4

    // Black's targets ascend too: the long step lies below the short one.
    SwitchSides(pos);
    const auto black = Quiet(pos);
    ASSERT_EQ(black.size(), 20u);
    EXPECT_EQ(black[0], MakeMove(Pawn, A7, A5, MoveDoublePush));
    EXPECT_EQ(black[1], MakeMove(Pawn, A7, A6, MoveNormal));
    EXPECT_EQ(black[16], MakeMove(Knight, B8, A6, MoveNormal));
    EXPECT_EQ(black[19], MakeMove(Knight, G8, H6, MoveNormal));
}

TEST(Generate, TwelvePromotionsQueenFirst) {
    SetFen(pos, "n1n1k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
    std::vector<Move> expected;
    const int targets[3] = {A8, B8, C8}, victims[3] = {Knight, NoPiece, Knight};
    for (int t = 0; t < 3; ++t)
        for (int promotion = 3; promotion >= 0; --promotion)
            expected.push_back(
                MakeMove(Pawn, B7, targets[t], MovePromotion, promotion, victims[t]));
    EXPECT_EQ(Captures(pos), expected);
    EXPECT_TRUE(From(Quiet(pos), B7).empty()); // the push belongs to the capture generator
}

TEST(Generate, KingCapturesAreMarked) {
    // Illegal on purpose: Black's king stands attacked with White to move.
    SetFen(pos, "1k6/P7/2N5/8/8/8/8/4K3 w - - 0 1");
    const std::vector<Move> expected = {
        MakeMove(Knight, C6, B8, MoveKingCapture, 0, King),
        MakeMove(Pawn, A7, A8, MovePromotion, 3),
        MakeMove(Pawn, A7, A8, MovePromotion, 2),
        MakeMove(Pawn, A7, A8, MovePromotion, 1),
        MakeMove(Pawn, A7, A8, MovePromotion, 0),
        MakeMove(Pawn, A7, B8, MoveKingCapture, 0, King), // one move, no promotions
    };
    EXPECT_EQ(Captures(pos), expected);
}

TEST(Generate, EnPassant) {
    // Taking on c6 empties the fifth rank between the king and the rook.
    SetFen(pos, "8/8/8/KPp4r/8/8/8/7k w - c6 0 1");
    const Move ep = MakeMove(Pawn, B5, C6, MoveEnPassant);
    ASSERT_TRUE(Contains(Captures(pos), ep));
    UndoRecord undo;
    DoMove(pos, ep, undo);
    EXPECT_EQ(IsAttacked(pos, pos.kingSquare[White]), 1);
    UndoMove(pos, undo);

    SetFen(pos, "8/8/8/KPp4r/8/8/8/7k w - - 0 1");
    EXPECT_TRUE(From(Captures(pos), B5).empty());

    SetFen(pos, "4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1");
    EXPECT_EQ(From(Captures(pos), E4), std::vector<Move>{MakeMove(Pawn, E4, D3, MoveEnPassant)});
}

TEST(Generate, PawnPushes) {
    struct Case {
        const char* fen;
        int from;
        std::vector<Move> quiet;
    } cases[] = {
        {"4k3/8/8/8/8/4p3/4P3/4K3 w - - 0 1", E2, {}},
        {"4k3/8/8/8/4p3/8/4P3/4K3 w - - 0 1", E2, {MakeMove(Pawn, E2, E3, MoveNormal)}},
        {"4k3/8/8/8/8/4P3/8/4K3 w - - 0 1", E3, {MakeMove(Pawn, E3, E4, MoveNormal)}},
        {"4k3/8/4p3/8/8/8/8/4K3 b - - 0 1", E6, {MakeMove(Pawn, E6, E5, MoveNormal)}},
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", A7, {}}, // its push is a promotion
    };
    for (const auto& c : cases) {
        SetFen(pos, c.fen);
        EXPECT_EQ(From(Quiet(pos), c.from), c.quiet) << c.fen;
    }
}

TEST(Generate, LoneKingWithoutVictimsAddsNothing) {
    SetFen(pos, "4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    Move list[MaxMoves];
    EXPECT_EQ(GenerateAP(pos, list, 7), 7);
}

TEST(Generate, PinnedPieceStillCaptures) {
    SetFen(pos, "4k3/4r3/8/3p4/8/4N3/8/4K3 w - - 0 1");
    EXPECT_TRUE(Contains(Captures(pos), MakeMove(Knight, E3, D5, MoveNormal, 0, Pawn)));
}

TEST(Generate, CastlingOnlyWhenFullyLegal) {
    const Move small = 134182, great = 132134;
    struct Case {
        const char* fen;
        bool small, great;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, true},
        {"4k3/4r3/8/8/8/8/8/R3K2R w KQ - 0 1", false, false}, // in check
        {"4k3/5r2/8/8/8/8/8/R3K2R w KQ - 0 1", false, true},  // f1 attacked
        {"4k3/6r1/8/8/8/8/8/R3K2R w KQ - 0 1", false, true},  // g1 attacked
        {"4k3/3r4/8/8/8/8/8/R3K2R w KQ - 0 1", true, false},  // d1 attacked
        {"4k3/2r5/8/8/8/8/8/R3K2R w KQ - 0 1", true, false},  // c1 attacked
        {"4k3/1r6/8/8/8/8/8/R3K2R w KQ - 0 1", true, true},   // only b1 attacked
        {"4k3/8/8/8/8/8/8/R3K2R w Q - 0 1", false, true},
        {"4k3/8/8/8/8/8/8/R3K2R w K - 0 1", true, false},
        {"4k3/8/8/8/8/8/8/RN2KB1R w KQ - 0 1", false, false}, // paths blocked
        {"4k3/8/8/8/8/8/8/R3K2R w - - 0 1", false, false},
    };
    for (const auto& c : cases) {
        SetFen(pos, c.fen);
        const auto king = From(Quiet(pos), E1);
        EXPECT_EQ(Contains(king, small), c.small) << c.fen;
        EXPECT_EQ(Contains(king, great), c.great) << c.fen;
    }

    // Small, then great, then the king's steps; Black's codes alike.
    SetFen(pos, "4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1");
    const auto white = From(Quiet(pos), E1);
    ASSERT_EQ(white.size(), 7u);
    EXPECT_EQ(white[0], small);
    EXPECT_EQ(white[1], great);
    EXPECT_EQ(white[2], MakeMove(King, E1, D1, MoveNormal));
    SetFen(pos, "r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1");
    const auto black = From(Quiet(pos), E8);
    ASSERT_GE(black.size(), 2u);
    EXPECT_EQ(black[0], Move(163302));
    EXPECT_EQ(black[1], Move(161254));
}

// The list in coordinates, promotions with their piece letter, separated by spaces.
std::string Texts(const Move* list, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        char text[6] = {};
        SquareText(MoveFrom(list[i]), text);
        SquareText(MoveTo(list[i]), text + 2);
        if (MoveKindOf(list[i]) == MovePromotion) text[4] = "nbrq"[MovePromotionCode(list[i])];
        if (i) out += ' ';
        out += text;
    }
    return out;
}

TEST(Generate, LegalMovesKeepTheGeneratorsOrder) {
    // Illegal on purpose: Black's king stands attacked with White to move.
    const char* const kingCaptured = "1k6/P7/2N5/8/8/8/8/4K3 w - - 0 1";
    struct Case {
        const char* fen;
        KingCaptures kingCaptures;
        const char* moves;
    } cases[] = {
        {"8/8/8/KPp4r/8/8/8/7k w - c6 0 1", DropKingCaptures, "a5a4 a5a6 a5b6 b5b6"}, // no b5c6
        {"4k3/4r3/8/3p4/8/4N3/8/4K3 w - - 0 1", DropKingCaptures, "e1d1 e1f1 e1d2 e1e2 e1f2"},
        {"4k3/8/8/8/8/8/4r3/4K3 w - - 0 1", DropKingCaptures, "e1e2 e1d1 e1f1"}, // in check
        {"7k/8/8/8/8/8/8/K6R b - - 0 1", KeepKingCaptures, "h8g7 h8g8"}, // the rook guards h7
        {kingCaptured, KeepKingCaptures,
         "c6b8 a7a8q a7a8r a7a8b a7a8n a7b8 e1d1 e1f1 e1d2 e1e2 e1f2 c6b4 c6d4 c6a5 c6e5 c6e7 "
         "c6d8"},
        {kingCaptured, DropKingCaptures,
         "a7a8q a7a8r a7a8b a7a8n e1d1 e1f1 e1d2 e1e2 e1f2 c6b4 c6d4 c6a5 c6e5 c6e7 c6d8"},
    };
    for (const auto& c : cases) {
        SetFen(pos, c.fen);
        Move list[MaxMoves];
        const int count = LegalMoves(pos, list, c.kingCaptures);
        EXPECT_EQ(Texts(list, count), c.moves) << c.fen;
    }
    // Every legal move of the start position, in the order of the full list.
    NewGame(pos);
    Move list[MaxMoves], full[MaxMoves];
    const int count = LegalMoves(pos, list, DropKingCaptures);
    EXPECT_EQ(Texts(list, count), Texts(full, GenerateN(pos, full, GenerateAP(pos, full, 0))));
}

// The diagram PrintBitboard draws, built independently of it.
std::string Grid(Bitboard set) {
    std::string out;
    for (int s = 0; s < 64; ++s) {
        out += (set >> s) & 1 ? '1' : 'x';
        if (s % 8 == 7) out += '\n';
    }
    return out;
}

TEST(Generate, UnknownFigureIsReportedAndSkipped) {
    // The pawn's last target was d6, so the square after it is e6 (a black pawn).
    SetFen(pos, "4k3/8/4p3/3pPN2/8/8/8/4K3 w - d6 0 1");
    pos.board[F5] = 7;
    BeginCapture();
    auto moves = Captures(pos);
    std::string out = EndCapture();
    EXPECT_EQ(moves, std::vector<Move>{MakeMove(Pawn, E5, D6, MoveEnPassant)});
    std::string expected = "Error in generate(89): unknown figure in GenerateAP()!"
                           "\nexamining move: ?: f5->e6 (t: 3/p: 7/c: -1)\n";
    const Bitboard sets[6] = {
        bitMask[E1] | bitMask[E5] | bitMask[F5], bitMask[E5], bitMask[F5], 0, 0, bitMask[E1]};
    for (Bitboard set : sets) expected += Grid(set) + "-";
    EXPECT_EQ(out, expected);

    // A pawn with nothing to take just below: it had no targets, so the next square is a1,
    // not the square after the knight's capture further down.
    SetFen(pos, "4k3/8/8/3p1N2/7P/2N5/8/4K3 w - - 0 1");
    pos.board[F5] = 7;
    BeginCapture();
    moves = Captures(pos);
    out = EndCapture();
    EXPECT_EQ(moves, std::vector<Move>{MakeMove(Knight, C3, D5, MoveNormal, 0, Pawn)});
    EXPECT_EQ(out.substr(0, out.find('\n', out.find("examining")) + 1),
              "Error in generate(89): unknown figure in GenerateAP()!"
              "\nexamining move: ?: f5->a1 (t: 0/p: 7/c: 0)\n");

    // First square of the walk emptied on the board: blank glyph, no move written yet.
    NewGame(pos);
    pos.board[A1] = 0;
    BeginCapture();
    moves = Captures(pos);
    out = EndCapture();
    EXPECT_TRUE(moves.empty());
    EXPECT_EQ(out.substr(0, out.find("\n-") + 1),
              "Error in generate(89): unknown figure in GenerateAP()!"
              "\nexamining move:  : a1->a1 (t: 0/p: 0/c: 0)\n" +
                  Grid(pos.colourBits[White]));

    // The quiet generator reports once and goes on with the other pieces.
    BeginCapture();
    moves = Quiet(pos);
    out = EndCapture();
    EXPECT_EQ(out, "Error in generate(35): unknown figure in GenerateN()!");
    EXPECT_EQ(moves.size(), 20u);
}

// The lazy placement against a stable sort, highest key first, on lists with many equal
// keys (mostly 0, as in the search), placed a random number of moves at a time. Every
// placed prefix must be final: the search makes the moves as soon as they are placed.
TEST(MoveOrder, LazyPlacementGivesTheStableSortOrder) {
    std::mt19937 rng(7);
    for (int trial = 0; trial < 2000; ++trial) {
        const int count = int(rng() % 60);
        std::vector<Move> moves(count);
        std::vector<int> keys(count);
        for (int i = 0; i < count; ++i) {
            moves[i] = Move(i + 1);
            keys[i] = rng() % 3 ? 0 : int(rng() % 4) * 100; // ties at every level
        }
        std::vector<std::pair<Move, int>> sorted;
        for (int i = 0; i < count; ++i) sorted.push_back({moves[i], keys[i]});
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });

        MoveOrder order;
        StartOrder(moves.data(), keys.data(), count, order);
        for (int last = -1; last < count;) {
            last += 1 + int(rng() % 4);
            PlaceMoves(moves.data(), keys.data(), count, last, order);
            const int placed = std::min(last + 1, count);
            for (int i = 0; i < placed; ++i)
                ASSERT_EQ(moves[i], sorted[i].first) << "trial " << trial << " place " << i;
        }
        for (int i = 0; i < count; ++i) EXPECT_EQ(keys[i], sorted[i].second);
    }
}

} // namespace
