// Global tables, written once at start-up and read-only afterwards, and the slider
// lookups that every attack computation goes through.
#pragma once

#include <cstdint>

#include "board/position.h"

extern Bitboard bitMask[64];
extern Bitboard notBitMask[64];
extern int32_t bitMask32[32]; // the hash entry's field masks are entries minus 1
// Nothing reads this one; it completes the family of mask tables and is kept with it.
extern int32_t notBitMask32[32];
extern uint8_t bitMask8[8];
extern uint8_t notBitMask8[8];

extern Bitboard rankMask[8];
extern Bitboard fileMask[8];

extern Bitboard knightAttacks[64];
extern Bitboard kingAttacks[64];
extern Bitboard pawnAttacks[64][2];
extern Bitboard pawnStep[64][2];

// The squares strictly between two squares of one line; empty when they share none.
extern Bitboard betweenMask[64][64];

extern int32_t diagLength[64];
extern int32_t antiDiagLength[64];
extern int32_t diagSquares[8][64];     // k-th square (ascending) of the a1-h8 diagonal of s
extern int32_t antiDiagSquares[8][64]; // k-th square (ascending) of the h1-a8 diagonal of s

// Slider tables, [square][8-bit line index]. Bit k of the index:
//   rankAttacks      square 8 * rank + k
//   fileAttacks      square 8 * k + file
//   diagAttacks      diagSquares[k][s]
//   antiDiagAttacks  antiDiagSquares[k][s]
// An entry holds the squares reached in both directions up to and including the
// first blocker.
extern Bitboard rankAttacks[64][256];
extern Bitboard fileAttacks[64][256];
extern Bitboard diagAttacks[64][256];
extern Bitboard antiDiagAttacks[64][256];

// Zobrist keys.
extern uint64_t pieceKeys[2][7][64];
extern uint64_t castleKeys[2][4];
extern uint64_t castleFileKeys[2][2][8]; // [colour][wing][rook file], for Chess960 rights
extern uint64_t epKeys[64];
extern uint64_t sideKey;

// Gather helpers for the line indices: one mask, one multiply, one shift.
extern Bitboard diagMask[64];
extern Bitboard antiDiagMask[64];
extern uint8_t diagShift[64];     // file of the lowest square of the diagonal
extern uint8_t antiDiagShift[64]; // 7 - file of the lowest square of the anti-diagonal
extern uint8_t reverse8[256];

inline int RankIndex(Bitboard occ, int s) { return int((occ >> (s & 56)) & 255); }
inline int FileIndex(Bitboard occ, int s) {
    // Bits 8k of the file move to bits 56 + k; the partial products never collide.
    return int((((occ >> (s & 7)) & 0x0101010101010101ULL) * 0x0102040810204080ULL) >> 56);
}
inline int DiagIndex(Bitboard occ, int s) {
    // One square per file: folding the bytes gives the files in ascending order.
    return int((((occ & diagMask[s]) * 0x0101010101010101ULL) >> 56) >> diagShift[s]);
}
inline int AntiDiagIndex(Bitboard occ, int s) {
    // Files descend as squares ascend, so the folded byte is read backwards.
    return reverse8[((occ & antiDiagMask[s]) * 0x0101010101010101ULL) >> 56] >> antiDiagShift[s];
}

inline Bitboard RankAttacksOf(Bitboard occ, int s) { return rankAttacks[s][RankIndex(occ, s)]; }
inline Bitboard FileAttacksOf(Bitboard occ, int s) { return fileAttacks[s][FileIndex(occ, s)]; }
inline Bitboard DiagAttacksOf(Bitboard occ, int s) { return diagAttacks[s][DiagIndex(occ, s)]; }
inline Bitboard AntiDiagAttacksOf(Bitboard occ, int s) {
    return antiDiagAttacks[s][AntiDiagIndex(occ, s)];
}
inline Bitboard BishopAttacksOf(Bitboard occ, int s) {
    return DiagAttacksOf(occ, s) | AntiDiagAttacksOf(occ, s);
}
inline Bitboard RookAttacksOf(Bitboard occ, int s) {
    return RankAttacksOf(occ, s) | FileAttacksOf(occ, s);
}

// The line indices as defined, bit by bit; the fast gathers above must agree.
int SlowFileIndex(Bitboard occ, int s);
int SlowDiagIndex(Bitboard occ, int s);
int SlowAntiDiagIndex(Bitboard occ, int s);

// The builders, run by the start-up (frontend/startup.cpp) in its order.
void InitBitTables();
void InitLineMasks();
void InitStepTables();
void InitDiagonalLists();
void InitSliderTables();
void InitBetweenMasks();

uint64_t Random64();
void InitHashKeys();
