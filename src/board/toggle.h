// One piece in or out of every view of the position; shared by make, unmake and set-up.
#pragma once

#include "board/tables.h"

// The set of each piece type; kings have none, so they toggle nothing into the pawn set
// and no branch on the type is needed.
inline constexpr Bitboard (Position::*typeSet[8])[2] = {
    &Position::pawnBits, &Position::pawnBits,  &Position::knightBits, &Position::bishopBits,
    &Position::rookBits, &Position::queenBits, &Position::pawnBits,   &Position::pawnBits};
inline constexpr Bitboard typeSetMask[8] = {0, ~0ULL, ~0ULL, ~0ULL, ~0ULL, ~0ULL, 0, 0};

inline void Toggle(Position& pos, int colour, int type, int square) {
    const Bitboard b = bitMask[square];
    (pos.*typeSet[type])[colour] ^= b & typeSetMask[type];
    pos.colourBits[colour] ^= b;
    pos.occupiedBits ^= b;
    pos.hashKey ^= pieceKeys[colour][type][square];
}
