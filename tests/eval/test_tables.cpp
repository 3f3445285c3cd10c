// The evaluation's tables: mirrored position tables, the king-danger curve and its
// options, the fixed masks and the game phase.
#include <gtest/gtest.h>

#include <array>

#include "board/tables.h"
#include "eval/eval.h"
#include "eval_setup.h"

namespace {

Position pos;

TEST(EvalTables, WhiteHalvesMirrorBlackHalves) {
    for (const auto* table :
         {knightTable, bishopTable, rookTable, queenTable, pawnTable, kingTable, outpostTable})
        for (int s = 0; s < 64; ++s) ASSERT_EQ(table[White][s], table[Black][s ^ 56]) << s;
    EXPECT_EQ(pawnTable[White][E7], 45);
    EXPECT_EQ(pawnTable[Black][E2], 45);
    EXPECT_EQ(kingTable[White][G1], 23);
    EXPECT_EQ(outpostTable[White][D4], 20);
    EXPECT_EQ(outpostTable[White][D5], 16);
    EXPECT_EQ(outpostTable[White][D6], 12);
    EXPECT_EQ(knightTable[White][G1], -8); // black's g8 entry
    EXPECT_EQ(bishopTable[Black][H6], -4);
    EXPECT_EQ(queenTable[Black][D5], 12);
}

TEST(EvalTables, ParameterRows) {
    // One entry from each row, read where the sections read them.
    const std::array<std::array<int, 3>, 8> probes = {{{RowOpenLineDanger, 3, 16},
                                                       {RowHalfOpenLineDanger, 1, 4},
                                                       {RowSidePawnDanger, 6, 6},
                                                       {RowPassedPawnBonus, 6, 70},
                                                       {RowBlockedPassedPawnBonus, 5, -45},
                                                       {RowKingSupportBonus, 5, 50},
                                                       {RowCoveredPawnBonus, 3, 6},
                                                       {RowTwinPawnBonus, 6, 7}}};
    for (const auto& [row, i, value] : probes) EXPECT_EQ(EngineSettings[row + i], value) << row;
    EXPECT_EQ(EngineSettings[RowSidePawnDanger + 7], 0);
    EXPECT_EQ(EngineSettings[RowTwinPawnBonus + 7], 0);
}

TEST(EvalTables, KingDangerCurveDefaults) {
    const int first[17] = {0, 16, 30, 42, 52, 62, 70, 78, 85, 92, 98, 104, 110, 115, 120, 124, 129};
    for (int i = 0; i < 17; ++i) EXPECT_EQ(kingDangerCurve[i], first[i]) << i;
    EXPECT_EQ(kingDangerCurve[41], 199);
    for (int i = 42; i <= 100; ++i) EXPECT_EQ(kingDangerCurve[i], 200) << i;
}

TEST(EvalTables, KingDangerCurveFollowsItsOptions) {
    struct Case {
        int32_t care1, care2, limit;
        int index, expected;
    };
    const Case cases[] = {
        {200, 20, 200, 1, 36},      // ln 1.2 * 200 = 36.46, truncated
        {0, 20, 200, 100, 0},       // no scale
        {90, 0, 200, 100, 0},       // no steepness
        {90, 20, 0, 1, 0},          // no room under the cap
        {90, 20, 1500, 100, 274},   // above the default cap: ln 21 * 90 = 274.01
        {200, 200, 1500, 100, 1060} // ln 201 * 200 = 1060.3
    };
    for (const Case& c : cases) {
        StoreSetting(SettingKingSafetyCare1, c.care1);
        StoreSetting(SettingKingSafetyCare2, c.care2);
        StoreSetting(SettingKingSafetyUpperLimit, c.limit);
        EXPECT_EQ(kingDangerCurve[c.index], c.expected)
            << c.care1 << " " << c.care2 << " " << c.limit;
        if (c.care1 == 0 || c.care2 == 0 || c.limit == 0) {
            for (int i = 0; i <= 100; ++i) ASSERT_EQ(kingDangerCurve[i], 0) << i;
        }
    }
    // Settings outside the announced ranges must still give a finite curve.
    StoreSetting(SettingKingSafetyCare2, -150);
    for (int i = 0; i <= 100; ++i) ASSERT_GE(kingDangerCurve[i], 0) << i;

    StoreSetting(SettingKingSafetyCare1, 90);
    StoreSetting(SettingKingSafetyCare2, 20);
    StoreSetting(SettingKingSafetyUpperLimit, 200);
    EXPECT_EQ(kingDangerCurve[16], 129);
    // Another setting is only stored.
    const int32_t window = EngineSettings[SettingFirstAspirationWindow];
    StoreSetting(SettingFirstAspirationWindow, 33);
    EXPECT_EQ(EngineSettings[SettingFirstAspirationWindow], 33);
    StoreSetting(SettingFirstAspirationWindow, window);
}

TEST(EvalTables, FixedMasks) {
    // A black pawn on e4 (relative rank 4) looks at ranks 3, 2 and 1.
    EXPECT_EQ(aheadMask[Black][4], 0xFFFFFFULL);
    EXPECT_EQ(aheadMask[White][4], 0xFFFFFFULL << 40);
    EXPECT_EQ(aheadMask[White][0], ~0xFFULL);
    EXPECT_EQ(aheadMask[White][7], 0ULL);
    EXPECT_EQ(aheadMask[Black][7], 0ULL);
    EXPECT_EQ(minorHomeSquares[White], bitMask[B1] | bitMask[C1] | bitMask[F1] | bitMask[G1]);
    EXPECT_EQ(minorHomeSquares[Black], bitMask[B8] | bitMask[C8] | bitMask[F8] | bitMask[G8]);
}

TEST(EvalTables, GamePhase) {
    struct Case {
        const char* fen;
        int gamePly, phase;
    };
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 0, PhaseOpening},
        // Every minor developed: the ply count decides.
        {"r2qk2r/ppp2ppp/2nb1n2/3pp3/3PP3/2NB1N2/PPP2PPP/R2QK2R w KQkq -", 41, PhaseOpening},
        {"r2qk2r/ppp2ppp/2nb1n2/3pp3/3PP3/2NB1N2/PPP2PPP/R2QK2R w KQkq -", 42, PhaseMiddlegame},
        // White keeps 2000, black has less.
        {"4k3/pp4pp/8/8/8/2N2N2/PP2Q1PP/R3K2R w - -", 60, PhaseMiddlegame},
        // Both below 2000.
        {"r3k3/pp4pp/8/8/8/2N2N2/PP4PP/R3K3 w - -", 60, PhaseEndgame},
        // A rook on f1 after castling still stands on a minor's home square.
        {"r3k3/pp4pp/8/8/8/2N2N2/PP4PP/R4RK1 w - -", 60, PhaseOpening},
        {"r5k1/pp4pp/8/8/8/2N2N2/PP4PP/R3K3 w - -", 60, PhaseOpening},
    };
    for (const Case& c : cases) {
        Place(pos, c.fen, c.gamePly);
        EXPECT_EQ(GamePhase(pos), c.phase) << c.fen << " ply " << c.gamePly;
        Evaluate(pos, 0);
        EXPECT_EQ(pos.gamePhase, c.phase) << c.fen;
    }
}

} // namespace
