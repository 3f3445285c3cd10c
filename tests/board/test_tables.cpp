// The start-up tables, the line-index gathers and the bit helpers.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "board/tables.h"
#include "support/fixture.h"

namespace {

// The shifted 1 must be a Bitboard, since a 32-bit int could not reach squares from 32 up. A
// square listed twice counts once.
Bitboard Squares(std::initializer_list<int> squares) {
    Bitboard set = 0;
    for (int s : squares) set |= Bitboard(1) << s;
    return set;
}

TEST(Tables, StepTables) {
    EXPECT_EQ(knightAttacks[A1], Squares({B3, C2}));
    EXPECT_EQ(PopCount(knightAttacks[D4]), 8);
    EXPECT_EQ(knightAttacks[H8], Squares({G6, F7}));
    EXPECT_EQ(kingAttacks[A1], Squares({A2, B1, B2}));
    EXPECT_EQ(PopCount(kingAttacks[E4]), 8);
    EXPECT_EQ(pawnAttacks[A2][White], Squares({B3}));
    EXPECT_EQ(pawnAttacks[E4][White], Squares({D5, F5}));
    EXPECT_EQ(pawnAttacks[H7][Black], Squares({G6}));
    // Steps and captures that would leave the board give an empty set, as does a pawn on its last
    // rank.
    EXPECT_EQ(pawnAttacks[H8][White], 0u);
    EXPECT_EQ(pawnStep[E2][White], Squares({E3}));
    EXPECT_EQ(pawnStep[E7][Black], Squares({E6}));
    EXPECT_EQ(pawnStep[E1][Black], 0u);
    EXPECT_EQ(pawnStep[E8][White], 0u);
    for (int s = A1; s <= H1; ++s) EXPECT_EQ(pawnAttacks[s][Black], 0u) << s;
    EXPECT_EQ(bitMask32[30] - 1, 0x3FFFFFFF);
    EXPECT_EQ(bitMask8[7], 128);
    EXPECT_EQ(notBitMask8[0], 254);
}

TEST(Tables, SliderExamples) {
    // The index is the occupancy of the whole rank, a1 as bit 0: 0x99 sets bits 0, 3, 4 and 7.
    // From d1 the attack runs left to a1 and stops right at e1, which hides h1.
    EXPECT_EQ(rankAttacks[D1][0x99], Squares({A1, B1, C1, E1})); // a1, d1, e1, h1 occupied
    EXPECT_EQ(diagAttacks[C1][0], Squares({D2, E3, F4, G5, H6}));
    // This line holds only g8 and h7, so no occupancy index can change the result.
    for (int index = 0; index < 256; ++index) EXPECT_EQ(antiDiagAttacks[H7][index], Squares({G8}));
    EXPECT_EQ(diagLength[C1], 6);
    EXPECT_EQ(antiDiagLength[C1], 3);
    // The squares of a line are numbered from 0: c1, b2, a3.
    EXPECT_EQ(antiDiagSquares[2][C1], A3);
    EXPECT_EQ(diagLength[A1], 8);
    EXPECT_EQ(antiDiagLength[A1], 1);
}

// Reference: walk each ray square by square.
Bitboard Ray(Bitboard occ, int s, int df, int dr) {
    Bitboard set = 0;
    // File and rank are checked separately, so a ray cannot wrap from the h-file to the a-file.
    for (int f = Line(s) + df, r = Rank(s) + dr; f >= 0 && f < 8 && r >= 0 && r < 8;
         f += df, r += dr) {
        // The square is added before the test for a blocker, so the first occupied square belongs
        // to the attack, whichever colour stands there.
        set |= Bitboard(1) << (8 * r + f);
        if (occ >> (8 * r + f) & 1) break;
    }
    return set;
}

TEST(Tables, GathersAndLookupsMatchTheDefinition) {
    // A fixed seed gives the same boards on each run, so a failure can be repeated.
    std::mt19937_64 rng(7);
#if VOSSIK_CHECKS
    const int samples = 60;
#else
    const int samples = 600;
#endif
    for (int s = 0; s < 64; ++s)
        for (int i = 0; i < samples; ++i) {
            // Sparse, medium and dense boards.
            Bitboard occ = rng();
            // Two more masks leave a bit set one time in eight, about 8 squares; the OR below sets
            // three in four, about 48. The rest keep about 32. The slider's own square may be
            // empty or occupied and must not matter.
            if (i % 3 == 0) occ &= rng() & rng();
            if (i % 3 == 1) occ |= rng();
            ASSERT_EQ(FileIndex(occ, s), SlowFileIndex(occ, s)) << s << " " << occ;
            ASSERT_EQ(DiagIndex(occ, s), SlowDiagIndex(occ, s)) << s << " " << occ;
            ASSERT_EQ(AntiDiagIndex(occ, s), SlowAntiDiagIndex(occ, s)) << s << " " << occ;
            ASSERT_EQ(RankIndex(occ, s), int((occ >> (8 * Rank(s))) & 255));
            ASSERT_EQ(RookAttacksOf(occ, s), Ray(occ, s, 1, 0) | Ray(occ, s, -1, 0) |
                                                 Ray(occ, s, 0, 1) | Ray(occ, s, 0, -1))
                << s << " " << occ;
            ASSERT_EQ(BishopAttacksOf(occ, s), Ray(occ, s, 1, 1) | Ray(occ, s, -1, -1) |
                                                   Ray(occ, s, -1, 1) | Ray(occ, s, 1, -1))
                << s << " " << occ;
        }
}

TEST(BitHelpers, PopCountFirstBitPrint) {
    EXPECT_EQ(PopCount(0), 0);
    EXPECT_EQ(PopCount(~Bitboard(0)), 64);
    EXPECT_EQ(PopCount(Squares({A1, H8})), 2);
    // An empty set gives 0, the same as a1, so a caller must test for empty first.
    EXPECT_EQ(FirstBit(0), 0);
    EXPECT_EQ(FirstBit(Squares({A1})), 0);
    EXPECT_EQ(FirstBit(Squares({E4, H8})), 28);
    EXPECT_EQ(FirstBit(Squares({H8})), 63);

    BeginCapture();
    PrintBitboard(Squares({A1, H8}));
    const std::string out = EndCapture();
    // The first line printed is rank 1 with the a-file at the left, so a1 comes first and h8 last.
    std::string expected = "1xxxxxxx\n";
    for (int i = 0; i < 6; ++i) expected += "xxxxxxxx\n";
    expected += "xxxxxxx1\n";
    EXPECT_EQ(out, expected);
}

TEST(MoveCode, FieldsAndKnownValues) {
    // The fields are packed from the low end: piece, from, to, kind. Here 1 + 12 * 8 + 28 * 512 +
    // 2 * 32768 = 79969, and the castling below is 6 + 4 * 8 + 6 * 512 + 4 * 32768 = 134182.
    EXPECT_EQ(MakeMove(Pawn, E2, E4, MoveDoublePush), Move(79969));
    EXPECT_EQ(MakeMove(King, E1, G1, MoveCastle), Move(134182));
    const Move m = MakeMove(Pawn, B7, A8, MovePromotion, 3, Rook);
    EXPECT_EQ(MovePiece(m), Pawn);
    EXPECT_EQ(MoveFrom(m), B7);
    EXPECT_EQ(MoveTo(m), A8);
    EXPECT_EQ(MoveKindOf(m), MovePromotion);
    EXPECT_EQ(MovePromotionCode(m), 3);
    EXPECT_EQ(MoveCaptured(m), Rook);
    // A promotion with capture fills the upper fields too, and still nothing reaches bit 23.
    EXPECT_EQ(m >> 23, 0u);
}

} // namespace
