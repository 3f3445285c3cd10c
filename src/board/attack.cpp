// The one attack test: is a square attacked by the side not to move?
#include "board/tables.h"

int32_t IsAttacked(const Position& pos, int s) {
    const int us = pos.sideToMove, them = us ^ 1;
    if (pawnAttacks[s][us] & pos.pawnBits[them]) return 1;
    if (knightAttacks[s] & pos.knightBits[them]) return 1;
    const Bitboard occ = pos.occupiedBits;
    // Queens join both slider tests: the answer is the same and each line is read once.
    if (BishopAttacksOf(occ, s) & (pos.bishopBits[them] | pos.queenBits[them])) return 1;
    if (RookAttacksOf(occ, s) & (pos.rookBits[them] | pos.queenBits[them])) return 1;
    return (kingAttacks[s] & bitMask[pos.kingSquare[them]]) ? 1 : 0;
}
