// The one attack test: is a square attacked by the side not to move?
#include "board/tables.h"

int32_t IsAttacked(const Position& pos, int s) {
    const int us = pos.sideToMove, them = us ^ 1;
    if (pawnAttacks[s][us] & pos.pawnBits[them]) return 1;
    if (knightAttacks[s] & pos.knightBits[them]) return 1;
    const Bitboard occ = pos.occupiedBits;
    // Queens join both slider tests: the answer is the same. A line is looked up only
    // when an enemy slider of its kind stands somewhere on it.
    const Bitboard diagonal = pos.bishopBits[them] | pos.queenBits[them];
    if (diagMask[s] & diagonal && DiagAttacksOf(occ, s) & diagonal) return 1;
    if (antiDiagMask[s] & diagonal && AntiDiagAttacksOf(occ, s) & diagonal) return 1;
    const Bitboard straight = pos.rookBits[them] | pos.queenBits[them];
    if (rankMask[Rank(s)] & straight && RankAttacksOf(occ, s) & straight) return 1;
    if (fileMask[Line(s)] & straight && FileAttacksOf(occ, s) & straight) return 1;
    return (kingAttacks[s] & bitMask[pos.kingSquare[them]]) ? 1 : 0;
}
