// The evaluation's tables: black's halves of the position tables, the parameter rows,
// the king-danger curve, the fixed square patterns and the game phase.
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "eval/eval.h"
#include "eval/network.h"

// Black's halves are written from rank 1 (a1..h1, first row) up to rank 8 (last row);
// white's halves are the rank mirror, filled by MirrorPositionTables.
int8_t knightTable[2][64] = {{
    -16, -16, -8, -8, -8, -8, -16, -16, // 1
    -16, -16, 4,  4,  4,  4,  -16, -16, // 2
    -8,  2,   6,  6,  6,  6,  2,   -8,  // 3
    -8,  2,   6,  6,  6,  6,  2,   -8,  // 4
    -8,  2,   4,  4,  4,  4,  2,   -8,  // 5
    -8,  2,   2,  2,  2,  2,  2,   -8,  // 6
    -8,  -8,  0,  0,  0,  0,  -8,  -8,  // 7
    -16, -8,  -8, -8, -8, -8, -8,  -16, // 8
}};

// The files are not symmetric: a3 gives -8 and h3 gives -4. Mirroring flips ranks only, so White's
// h6 also gets -4.
int8_t bishopTable[2][64] = {{
    -16, -16, 0,  0,  0,  0,  -16, -16, // 1
    -16, 2,   4,  4,  4,  4,  2,   -16, // 2
    -8,  2,   6,  6,  6,  6,  2,   -4,  // 3
    -8,  2,   6,  6,  6,  6,  2,   -4,  // 4
    -8,  2,   4,  4,  4,  4,  2,   -4,  // 5
    -8,  2,   2,  -4, -1, 2,  2,   -4,  // 6
    -16, 2,   0,  0,  0,  0,  2,   -16, // 7
    -16, -16, -8, -8, -8, -8, -16, -16, // 8
}};

// Depends on the file alone, so both colours' halves end up equal.
int8_t rookTable[2][64] = {{
    0, 0, 4, 6, 6, 4, 0, 0, // 1
    0, 0, 4, 6, 6, 4, 0, 0, // 2
    0, 0, 4, 6, 6, 4, 0, 0, // 3
    0, 0, 4, 6, 6, 4, 0, 0, // 4
    0, 0, 4, 6, 6, 4, 0, 0, // 5
    0, 0, 4, 6, 6, 4, 0, 0, // 6
    0, 0, 4, 6, 6, 4, 0, 0, // 7
    0, 0, 4, 6, 6, 4, 0, 0, // 8
}};

int8_t queenTable[2][64] = {{
    0,   0,   0,  0,  0,  0,  0,   0,   // 1
    0,   0,   4,  5,  5,  4,  0,   0,   // 2
    0,   2,   4,  10, 10, 4,  2,   0,   // 3
    0,   2,   10, 12, 12, 10, 2,   0,   // 4
    -10, 2,   10, 12, 12, 10, 2,   -10, // 5
    -10, -10, 4,  10, 10, 4,  -10, -10, // 6
    -10, 2,   8,  8,  8,  8,  2,   -10, // 7
    -10, -8,  0,  0,  0,  0,  -8,  -10, // 8
}};

// Black's pawns move down the board, so the row for rank 2, one step from promotion, holds the
// largest values. Ranks 1 and 8 are 0 as no pawn stands there.
int8_t pawnTable[2][64] = {{
    0,   0,   0,  0,  0,  0,  0,   0,   // 1
    28,  28,  35, 42, 45, 35, 28,  28,  // 2
    -9,  -3,  7,  12, 15, 7,  -3,  -9,  // 3
    -10, -10, 6,  9,  10, 6,  -11, -10, // 4
    -11, -11, 4,  5,  6,  2,  -11, -11, // 5
    -11, -11, 0,  0,  1,  0,  -11, -11, // 6
    -6,  -6,  4,  5,  5,  4,  -6,  -6,  // 7
    0,   0,   0,  0,  0,  0,  0,   0,   // 8
}};

// The last row is Black's home rank: g8 gives 23 and c8 gives 18, against -3 on e8. After
// mirroring, White's king gets the 23 on g1.
int8_t kingTable[2][64] = {{
    0, 0,  0,  0,   0,   0,   0,  0,  // 1
    0, 0,  0,  0,   0,   0,   0,  0,  // 2
    0, 0,  0,  0,   0,   0,   0,  0,  // 3
    0, 0,  0,  0,   0,   0,   0,  0,  // 4
    0, 0,  0,  0,   0,   0,   0,  0,  // 5
    0, 0,  0,  0,   0,   0,   0,  0,  // 6
    0, 0,  0,  -10, -15, -10, 0,  0,  // 7
    5, 10, 18, -8,  -3,  -8,  23, 10, // 8
}};

// Nonzero on ranks 3 to 5 for Black, which the mirror turns into ranks 4 to 6 for White.
int8_t outpostTable[2][64] = {{
    0, 0, 0,  0,  0,  0,  0, 0, // 1
    0, 0, 0,  0,  0,  0,  0, 0, // 2
    0, 0, 8,  12, 12, 8,  0, 0, // 3
    0, 2, 12, 16, 16, 12, 2, 0, // 4
    0, 2, 12, 20, 20, 12, 2, 0, // 5
    0, 0, 0,  0,  0,  0,  0, 0, // 6
    0, 0, 0,  0,  0,  0,  0, 0, // 7
    0, 0, 0,  0,  0,  0,  0, 0, // 8
}};

// Indexed by colour and by rank counted from that colour's own side, 0 to 7; holds all squares of
// the ranks further on. Index 5 covers ranks 7 and 8 for White, and ranks 2 and 1 for Black.
Bitboard aheadMask[2][8];
Bitboard minorHomeSquares[2];
int32_t kingDangerCurve[101];

void SetEvalDefaults() {
    // The rows are copied as one flat run into the first 56 settings, so their order and lengths
    // must match the setting indices; adding an entry in the middle would shift all that follow.
    static constexpr int32_t rows[56] = {
        0, 8, 12, 16,                    // open line danger
        0, 4, 6,  8,                     // half-open line danger
        0, 1, 2,  3,   4,   5,   6,   0, // side pawn danger
        0, 2, 10, 20,  40,  60,  70,  0, // passed pawn
        0, 0, -8, -16, -32, -45, -58, 0, // blocked passed pawn
        0, 0, 0,  0,   10,  50,  80,  0, // king's support
        0, 0, 4,  6,   8,   12,  16,  0, // covered pawn
        0, 0, 1,  2,   3,   4,   7,   0, // twin pawn
    };
    std::copy(rows, rows + 56, EngineSettings);
    ClearPawnCache();
}

// White's halves are zero until this runs, and a later change to a Black half needs another call.
// The s ^ 56 flips the rank and keeps the file: 6 (g1) reads 62 (g8).
void MirrorPositionTables() {
    for (auto* table :
         {knightTable, bishopTable, rookTable, queenTable, pawnTable, kingTable, outpostTable})
        for (int s = 0; s < 64; ++s) table[White][s] = table[Black][s ^ 56];
    ClearPawnCache();
}

void BuildKingDangerCurve() {
    // Held to the ranges the options announce, so that the logarithm stays finite.
    const double care1 = std::clamp(EngineSettings[SettingKingSafetyCare1], 0, 200);
    const int32_t care2 = std::clamp(EngineSettings[SettingKingSafetyCare2], 0, 200);
    const double limit = std::clamp(EngineSettings[SettingKingSafetyUpperLimit], 0, 1500);
    for (int i = 0; i <= 100; ++i) {
        // With both care settings at 100 and i = 100, k is 10000 and the value is ln(101) * 100,
        // stored as 461 after truncation. The highest settings reach about 1060, so a larger limit
        // changes nothing. Index 0 always gives 0.
        const int32_t k = i * care2;
        const double v = std::log(k / 100.0 + 1.0) * care1;
        kingDangerCurve[i] = int32_t(std::min(limit, v));
    }
}

void InitEvalTables() {
    for (int r = 0; r < 8; ++r) {
        aheadMask[White][r] = aheadMask[Black][r] = 0;
        for (int rank = r + 1; rank < 8; ++rank) {
            aheadMask[White][r] |= Bitboard{0xFF} << (8 * rank);
            aheadMask[Black][r] |= Bitboard{0xFF} << (8 * (7 - rank));
        }
    }
    const auto bit = [](int s) { return Bitboard{1} << s; };
    minorHomeSquares[White] = bit(B1) | bit(C1) | bit(F1) | bit(G1);
    minorHomeSquares[Black] = bit(B8) | bit(C8) | bit(F8) | bit(G8);
    LoadEmbeddedNetwork();
}

void StoreSetting(int index, int32_t value) {
    // An index outside 0..63 is ignored without a report.
    if (index < 0 || index >= 64) return;
    EngineSettings[index] = value;
    ClearPawnCache();
    // The curve is computed from the stored settings, so it is rebuilt after the write. The
    // clamping there does not alter the stored value.
    if (index == SettingKingSafetyCare1 || index == SettingKingSafetyCare2 ||
        index == SettingKingSafetyUpperLimit)
        BuildKingDangerCurve();
}

int GamePhase(const Position& pos) {
    if (pos.gamePly < 42) return PhaseOpening;
    // Tests all of a colour's pieces, so whichever own piece stands on one of the four squares, a
    // king on g1 for example, keeps the phase at opening.
    if ((pos.colourBits[Black] & minorHomeSquares[Black]) ||
        (pos.colourBits[White] & minorHomeSquares[White]))
        return PhaseOpening;
    // One side with 2000 or more is enough for the middlegame; the endgame needs both below it.
    if (pos.material[White] >= 2000 || pos.material[Black] >= 2000) return PhaseMiddlegame;
    return PhaseEndgame;
}
