// The board's tables and the hash keys, each with its builder. The order in which the
// builders run is start-up's business (board/init.cpp).
#include <cstdlib>

#include "board/tables.h"

Bitboard bitMask[64];
Bitboard notBitMask[64];
int32_t bitMask32[32];
int32_t notBitMask32[32];
uint8_t bitMask8[8];
uint8_t notBitMask8[8];

Bitboard rankMask[8];
Bitboard fileMask[8];

Bitboard knightAttacks[64];
Bitboard kingAttacks[64];
Bitboard pawnAttacks[64][2];
Bitboard pawnStep[64][2];

int32_t diagLength[64];
int32_t antiDiagLength[64];
// The place along the diagonal comes first and the square second, so diagSquares[0][s] is the
// lowest square of the diagonal through s.
int32_t diagSquares[8][64];
int32_t antiDiagSquares[8][64];

Bitboard rankAttacks[64][256];
Bitboard fileAttacks[64][256];
Bitboard diagAttacks[64][256];
Bitboard antiDiagAttacks[64][256];

uint64_t pieceKeys[2][7][64];
uint64_t castleKeys[2][4];
uint64_t castleFileKeys[2][2][8];
uint64_t epKeys[64];
uint64_t sideKey;

Bitboard diagMask[64];
Bitboard antiDiagMask[64];
uint8_t diagShift[64];
uint8_t antiDiagShift[64];
uint8_t reverse8[256];

Bitboard betweenMask[64][64];

static int Distance(int a, int b) { return a > b ? a - b : b - a; }

// Position of square t in the ascending list of its a1-h8 diagonal, and of its h1-a8 one.
static int DiagPlace(int t) { return Line(t) < Rank(t) ? Line(t) : Rank(t); }
// Steps from the lowest square, which lies on rank 0 or on file 7. For g3, rank 2 and file 6, the
// smaller of 2 and 1 is 1: the list runs h2, g3, and so on.
static int AntiDiagPlace(int t) { return Rank(t) < 7 - Line(t) ? Rank(t) : 7 - Line(t); }

void InitBitTables() {
    for (int k = 0; k < 8; ++k) {
        bitMask8[k] = uint8_t(1u << k);
        notBitMask8[k] = uint8_t(~bitMask8[k]);
    }
    for (int i = 0; i < 32; ++i) {
        // Shifted as unsigned, since entry 31 reaches the sign bit; that entry is negative as an
        // int32_t.
        bitMask32[i] = int32_t(uint32_t(1) << i);
        notBitMask32[i] = ~bitMask32[i];
    }
    for (int s = 0; s < 64; ++s) {
        bitMask[s] = Bitboard(1) << s;
        notBitMask[s] = ~bitMask[s];
    }
}

// Reads bitMask, as the later builders of square sets do, so InitBitTables must have run;
// otherwise the masks silently come out empty.
void InitLineMasks() {
    for (int i = 0; i < 8; ++i) {
        rankMask[i] = fileMask[i] = 0;
        for (int j = 0; j < 8; ++j) {
            rankMask[i] |= bitMask[8 * i + j];
            fileMask[i] |= bitMask[8 * j + i];
        }
    }
}

void InitStepTables() {
    for (int s = 0; s < 64; ++s) {
        knightAttacks[s] = kingAttacks[s] = 0;
        for (int t = 0; t < 64; ++t) {
            // Ranks and files are compared apart because square numbers wrap at the edge: h1 = 7
            // and a2 = 8 are neighbours as numbers but seven files apart.
            int dr = Distance(Rank(s), Rank(t)), df = Distance(Line(s), Line(t));
            if ((dr == 2 && df == 1) || (dr == 1 && df == 2)) knightAttacks[s] |= bitMask[t];
            if (t != s && dr <= 1 && df <= 1) kingAttacks[s] |= bitMask[t];
        }
    }
    for (int s = 0; s < 64; ++s) {
        Bitboard w = 0, b = 0;
        if (Rank(s) < 7) {
            // Without the file test a capture would wrap round the board: a2 = 8 plus 7 is 15,
            // which is h2.
            if (Line(s) > 0) w |= bitMask[s + 7];
            if (Line(s) < 7) w |= bitMask[s + 9];
        }
        if (Rank(s) > 0) {
            if (Line(s) > 0) b |= bitMask[s - 9];
            if (Line(s) < 7) b |= bitMask[s - 7];
        }
        pawnAttacks[s][White] = w;
        pawnAttacks[s][Black] = b;
        pawnStep[s][White] = Rank(s) < 7 ? bitMask[s + 8] : 0;
        pawnStep[s][Black] = Rank(s) > 0 ? bitMask[s - 8] : 0;
    }
}

void InitDiagonalLists() {
    for (int s = 0; s < 64; ++s) {
        // For c1 the a1-h8 diagonal has 8 - 2 = 6 squares, c1 to h6, and the other has 8 - |2 - 7|
        // = 3: c1, b2, a3.
        diagLength[s] = 8 - Distance(Line(s), Rank(s));
        antiDiagLength[s] = 8 - Distance(Line(s) + Rank(s), 7);
        // Slots past the diagonal's length stay 0, which is also a1, so a reader must stop at the
        // length.
        for (int k = 0; k < 8; ++k) diagSquares[k][s] = antiDiagSquares[k][s] = 0;
        diagMask[s] = antiDiagMask[s] = 0;
        for (int t = 0; t < 64; ++t) {
            if (Line(t) - Rank(t) == Line(s) - Rank(s)) {
                diagSquares[DiagPlace(t)][s] = t;
                diagMask[s] |= bitMask[t];
            }
            if (Line(t) + Rank(t) == Line(s) + Rank(s)) {
                antiDiagSquares[AntiDiagPlace(t)][s] = t;
                antiDiagMask[s] |= bitMask[t];
            }
        }
        // Valid only once the loop above has filled place 0. For d2 the diagonals start at c1 and
        // e1, giving shifts 2 and 7 - 4 = 3, which bring the starting square's bit down to bit 0
        // of the index.
        diagShift[s] = uint8_t(Line(diagSquares[0][s]));
        antiDiagShift[s] = uint8_t(7 - Line(antiDiagSquares[0][s]));
    }
    for (int i = 0; i < 256; ++i) {
        int r = 0;
        for (int k = 0; k < 8; ++k)
            if (i & (1 << k)) r |= 1 << (7 - k);
        reverse8[i] = uint8_t(r);
    }
}

// Walks from s in steps (df, dr) until the edge or the first square whose place bit is
// set in index; place gives a square's bit number in the index.
static Bitboard Walk(int s, int df, int dr, int index, int (*place)(int)) {
    // The walk starts one step beyond s, so the bit of s itself is never tested and an index with
    // or without it gives the same set.
    Bitboard set = 0;
    int f = Line(s) + df, r = Rank(s) + dr;
    while (f >= 0 && f < 8 && r >= 0 && r < 8) {
        int t = 8 * r + f;
        set |= bitMask[t];
        // Tested after the square is added, so the blocker belongs to the set whatever its colour.
        if (index & bitMask8[place(t)]) break;
        f += df;
        r += dr;
    }
    return set;
}

// Squares strictly between s and t on their common line: the walk from each towards the
// other, stopped by the other, meets exactly there.
void InitBetweenMasks() {
    for (int s = 0; s < 64; ++s)
        for (int t = 0; t < 64; ++t) {
            betweenMask[s][t] = 0;
            const int df = Line(t) - Line(s), dr = Rank(t) - Rank(s);
            // Pairs without a common line must be skipped, because the walk below ends only on
            // meeting t: from a1 towards b3 it would step b2, c3, d4 and miss it.
            if (s == t || (df && dr && df != dr && df != -dr)) continue;
            // Each step is the sign of the difference. From a1 to d4 both are 1, and the walk
            // collects b2 and c3; neighbouring squares give an empty set.
            const int stepF = (df > 0) - (df < 0), stepR = (dr > 0) - (dr < 0);
            for (int f = Line(s) + stepF, r = Rank(s) + stepR; 8 * r + f != t;
                 f += stepF, r += stepR)
                betweenMask[s][t] |= bitMask[8 * r + f];
        }
}

static int FilePlace(int t) { return Line(t); }
static int RankPlace(int t) { return Rank(t); }

void InitSliderTables() {
    for (int s = 0; s < 64; ++s)
        for (int index = 0; index < 256; ++index) {
            // With s = d1 and index bits 1 and 5 set, the two walks give e1, f1 and c1, b1.
            rankAttacks[s][index] =
                Walk(s, 1, 0, index, FilePlace) | Walk(s, -1, 0, index, FilePlace);
            fileAttacks[s][index] =
                Walk(s, 0, 1, index, RankPlace) | Walk(s, 0, -1, index, RankPlace);
            diagAttacks[s][index] =
                Walk(s, 1, 1, index, DiagPlace) | Walk(s, -1, -1, index, DiagPlace);
            antiDiagAttacks[s][index] =
                Walk(s, -1, 1, index, AntiDiagPlace) | Walk(s, 1, -1, index, AntiDiagPlace);
        }
}

int SlowFileIndex(Bitboard occ, int s) {
    int index = 0;
    for (int k = 0; k < 8; ++k)
        if (occ & bitMask[8 * k + Line(s)]) index |= bitMask8[k];
    return index;
}

int SlowDiagIndex(Bitboard occ, int s) {
    int index = 0;
    // Going on to 8 would read the unused slots as a1, and a piece there would set false bits.
    for (int k = 0; k < diagLength[s]; ++k)
        if (occ & bitMask[diagSquares[k][s]]) index |= bitMask8[k];
    return index;
}

int SlowAntiDiagIndex(Bitboard occ, int s) {
    int index = 0;
    for (int k = 0; k < antiDiagLength[s]; ++k)
        if (occ & bitMask[antiDiagSquares[k][s]]) index |= bitMask8[k];
    return index;
}

// rand() may give more than 15 bits here; five 15-bit draws make one key.
uint64_t Random64() {
    // The first four draws fill bits 0 to 59; of the fifth only the low four bits survive the
    // shift by 60.
    uint64_t r[5];
    for (auto& v : r) v = uint64_t(std::rand() & 0x7FFF);
    return r[0] ^ (r[1] << 15) ^ (r[2] << 30) ^ (r[3] << 45) ^ (r[4] << 60);
}

void InitHashKeys() {
    // Type 0 gets a zero key and uses no draw, so toggling it leaves the hash unchanged. The keys
    // depend on the order of the draws, so reordering these loops or adding a draw between them
    // changes the keys that follow.
    for (int c = 0; c < 2; ++c)
        for (int t = 0; t < 7; ++t)
            for (int s = 0; s < 64; ++s) pieceKeys[c][t][s] = t ? Random64() : 0;
    for (int c = 0; c < 2; ++c)
        for (int f = 0; f < 4; ++f) castleKeys[c][f] = Random64();
    for (int s = 0; s < 64; ++s) epKeys[s] = Random64();
    sideKey = Random64();
    // Drawn last, so that every key before them is what it always was.
    for (auto& colour : castleFileKeys)
        for (auto& wing : colour)
            for (auto& key : wing) key = Random64();
}
