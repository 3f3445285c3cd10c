// The one attack test: is a square attacked by the side not to move?
#include "board/tables.h"

int32_t IsAttacked(const Position& pos, int s) {
    const int us = pos.sideToMove, them = us ^ 1;
    if (pawnAttacks[s][us] & pos.pawnBits[them]) return 1;
    if (knightAttacks[s] & pos.knightBits[them]) return 1;
    const Bitboard occ = pos.occupiedBits;
    // Queens join both slider tests: the answer is the same and each line is read once.
    // A line lookup is only made when an enemy slider stands somewhere on those lines.
    const Bitboard diagonal = pos.bishopBits[them] | pos.queenBits[them];
    if ((diagMask[s] | antiDiagMask[s]) & diagonal && BishopAttacksOf(occ, s) & diagonal) return 1;
    const Bitboard straight = pos.rookBits[them] | pos.queenBits[them];
    if ((rankMask[Rank(s)] | fileMask[Line(s)]) & straight && RookAttacksOf(occ, s) & straight)
        return 1;
    return (kingAttacks[s] & bitMask[pos.kingSquare[them]]) ? 1 : 0;
}
