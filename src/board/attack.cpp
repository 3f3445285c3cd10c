// The one attack test (is a square attacked by the side not to move?) and the legality
// rules built on it: made moves and castling. The attack body is AttackedBy in
// board/makemove.h.
#include <bit>

#include "board/makemove.h"

int32_t IsAttacked(const Position& pos, int s) {
    return pos.sideToMove == White ? AttackedBy(pos, s, Black) : AttackedBy(pos, s, White);
}

LegalityGuard PrepareLegality(const Position& pos, bool inCheck) {
    const int us = pos.sideToMove, them = us ^ 1, king = pos.kingSquare[us];
    if (inCheck) {
        const Bitboard occ = pos.occupiedBits;
        const Bitboard checkers =
            (pawnAttacks[king][us] & pos.pawnBits[them]) |
            (knightAttacks[king] & pos.knightBits[them]) |
            (BishopAttacksOf(occ, king) & (pos.bishopBits[them] | pos.queenBits[them])) |
            (RookAttacksOf(occ, king) & (pos.rookBits[them] | pos.queenBits[them]));
        Bitboard evasions = 0;
        if (checkers && !(checkers & (checkers - 1)))
            evasions = checkers | betweenMask[king][std::countr_zero(checkers)];
        return {~Bitboard(0), evasions};
    }
    // Enemy sliders that would see the king across an empty board; a single piece of
    // ours between such a slider and the king is pinned.
    const Bitboard straight = pos.rookBits[them] | pos.queenBits[them];
    const Bitboard diagonal = pos.bishopBits[them] | pos.queenBits[them];
    Bitboard snipers = (RookAttacksOf(0, king) & straight) | (BishopAttacksOf(0, king) & diagonal);
    Bitboard testFrom = bitMask[king];
    for (; snipers; snipers &= snipers - 1) {
        const Bitboard between = betweenMask[king][std::countr_zero(snipers)] & pos.occupiedBits;
        if (between && !(between & (between - 1))) testFrom |= between & pos.colourBits[us];
    }
    return {testFrom, ~Bitboard(0)};
}

bool MoveIsLegal(Position& pos, Move move) {
    UndoRecord undo;
    DoMove(pos, move, undo);
    const bool legal = MadeMoveIsLegal(pos, move);
    UndoMove(pos, undo);
    return legal;
}

// The castlings with the mover fixed, so that the attack tests expand in place.
[[gnu::always_inline]] inline int LegalCastlingsFor(const Position& pos, const int us) {
    const int them = us ^ 1;
    const CastlingWing &small = pos.castling.wing[us][SmallWing],
                       &great = pos.castling.wing[us][GreatWing];
    // Both wings start from the king's square.
    if (pos.kingSquare[us] != small.kingFrom) return 0;
    const Bitboard occ = pos.occupiedBits;
    // Cheap conditions first; the attack tests only when a path is clear, and the king's
    // own square once for both sides.
    const bool smallOpen = (pos.rookBits[us] & bitMask[small.rookFrom]) &&
                           !(occ & small.mustBeEmpty) && !(pos.alreadyMoved[us] & 1);
    const bool greatOpen = (pos.rookBits[us] & bitMask[great.rookFrom]) &&
                           !(occ & great.mustBeEmpty) && !(pos.alreadyMoved[us] & 2);
    if (!(smallOpen || greatOpen) || AttackedBy(pos, small.kingFrom, them)) return 0;
    auto safe = [&](const CastlingWing& wing) {
        if (wing.uncoveredFrom & (pos.rookBits[them] | pos.queenBits[them])) return false;
        for (Bitboard left = wing.mustNotBeAttacked & ~bitMask[wing.kingFrom]; left;
             left &= left - 1)
            if (AttackedBy(pos, std::countr_zero(left), them)) return false;
        return true;
    };
    int castlings = 0;
    if (smallOpen && safe(small)) castlings |= 1;
    if (greatOpen && safe(great)) castlings |= 2;
    return castlings;
}

int LegalCastlings(const Position& pos) {
    return pos.sideToMove == White ? LegalCastlingsFor(pos, White) : LegalCastlingsFor(pos, Black);
}
