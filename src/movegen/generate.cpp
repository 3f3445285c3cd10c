// The two move generators. Both walk the mover's pieces from a1 to h8 and emit each
// piece's targets in ascending square order, so a list is sorted by from-square, then
// to-square, except that the king's castlings come before its steps. Slider targets
// come from the line tables; no ray is walked here.
#include "movegen/generate.h"

#include <bit>

#include "board/tables.h"
#include "channels/io.h"

namespace {

constexpr Bitboard SeventhRank[2] = {0x000000000000FF00ULL, 0x00FF000000000000ULL};
constexpr Bitboard SecondRank[2] = {0x00FF000000000000ULL, 0x000000000000FF00ULL};
constexpr Bitboard FileA = 0x0101010101010101ULL, FileH = FileA << 7;

inline int TypeOn(const Position& pos, int square) {
    const int code = pos.board[square];
    return code < 0 ? -code : code;
}

inline Move Base(int piece, int from) { return Move(piece) | Move(from) << 3; }
inline Move Target(int to, int kind, int captured) {
    return Move(to) << 9 | Move(kind) << 15 | Move(captured) << 20;
}

// Normal moves (captures or not) of a non-pawn piece onto every square of targets.
inline int EmitPlain(const Position& pos, Move base, Bitboard targets, Move* list, int count) {
    while (targets) {
        const int to = std::countr_zero(targets);
        targets &= targets - 1;
        const int c = TypeOn(pos, to);
        list[count++] = base | Target(to, c == King ? MoveKingCapture : MoveNormal, c);
    }
    return count;
}

inline int EmitQuiet(Move base, Bitboard targets, Move* list, int count) {
    while (targets) {
        list[count++] = base | Target(std::countr_zero(targets), MoveNormal, 0);
        targets &= targets - 1;
    }
    return count;
}

inline Bitboard SliderTargets(Bitboard occ, int type, int from) {
    switch (type) {
    case Bishop:
        return BishopAttacksOf(occ, from);
    case Rook:
        return RookAttacksOf(occ, from);
    default:
        return BishopAttacksOf(occ, from) | RookAttacksOf(occ, from);
    }
}

// Board and bit sets disagree on a square of the mover: say what was being looked at.
// next is the square after the last target of the previously handled square (a1 when
// it had none); lastKind is the kind of the last move written in this call.
void ReportUnknownFigure(const Position& pos, int from, int next, int lastKind) {
    const int us = pos.sideToMove;
    const int code = pos.board[from];
    const int type = code < 0 ? -code : code;
    // The glyph table covers the codes of real pieces only.
    const int glyph = type <= King ? pieceGlyph[type] : '?';
    ReportError("generate", 89, "unknown figure in GenerateAP()!");
    char fromText[3] = {}, nextText[3] = {};
    SquareText(from, fromText);
    SquareText(next, nextText);
    Print("\nexamining move: %c: %s->%s (t: %d/p: %d/c: %d)\n", glyph, fromText, nextText, lastKind,
          type, pos.board[next]);
    const Bitboard sets[6] = {pos.colourBits[us], pos.pawnBits[us],  pos.knightBits[us],
                              pos.bishopBits[us], pos.queenBits[us], bitMask[pos.kingSquare[us]]};
    for (Bitboard set : sets) {
        PrintBitboard(set);
        Print("-");
    }
}

// The generators' bodies; allowed (all squares unless Masked) holds the to-squares left
// to pieces other than the king, en passant aside.
template <bool Masked>
[[gnu::always_inline]] inline int GenerateAPFor(const Position& pos, Move* list, int count,
                                                Bitboard allowed) {
    const int us = pos.sideToMove, them = us ^ 1;
    const Bitboard occ = pos.occupiedBits;
    const Bitboard reach = Masked ? allowed : ~Bitboard(0);
    const Bitboard epBit = pos.epSquare ? bitMask[pos.epSquare] : 0;
    const Bitboard enemy = pos.colourBits[them] & reach;
    const Bitboard pawnPrey = pos.colourBits[them] | epBit;
    const int first = count;
    Bitboard previous = 0; // targets of the previously handled square, for the report

    // A pawn with nothing to take and no promotion ahead has no move here: the walk
    // passes over it without looking up its type.
    const Bitboard pawns = pos.pawnBits[us];
    const Bitboard takers = us == White ? (((pawnPrey >> 7) & ~FileA) | ((pawnPrey >> 9) & ~FileH))
                                        : (((pawnPrey << 9) & ~FileA) | ((pawnPrey << 7) & ~FileH));
    const Bitboard idlePawns = pawns & ~takers & ~SeventhRank[us];
    for (Bitboard own = pos.colourBits[us] & ~idlePawns; own; own &= own - 1) {
        const int from = std::countr_zero(own);
        const int type = TypeOn(pos, from);
        Bitboard targets;
        switch (type) {
        case Pawn: {
            targets = pawnAttacks[from][us] & (enemy | epBit);
            const Move base = Base(Pawn, from);
            if (bitMask[from] & SeventhRank[us]) {
                targets |= pawnStep[from][us] & ~occ & reach;
                for (Bitboard t = targets; t; t &= t - 1) {
                    const int to = std::countr_zero(t);
                    const int c = TypeOn(pos, to);
                    if (c == King) {
                        list[count++] = base | Target(to, MoveKingCapture, King);
                        continue;
                    }
                    const Move m = base | Target(to, MovePromotion, c);
                    list[count++] = m | Move(3) << 18;
                    list[count++] = m | Move(2) << 18;
                    list[count++] = m | Move(1) << 18;
                    list[count++] = m;
                }
            } else {
                for (Bitboard t = targets; t; t &= t - 1) {
                    const int to = std::countr_zero(t);
                    const int c = TypeOn(pos, to);
                    const int kind = c == King ? MoveKingCapture : c ? MoveNormal : MoveEnPassant;
                    list[count++] = base | Target(to, kind, c);
                }
            }
            break;
        }
        case Knight:
            targets = knightAttacks[from] & enemy;
            count = EmitPlain(pos, Base(Knight, from), targets, list, count);
            break;
        case Bishop:
        case Rook:
        case Queen:
            targets = SliderTargets(occ, type, from) & enemy;
            count = EmitPlain(pos, Base(type, from), targets, list, count);
            break;
        case King:
            targets = kingAttacks[from] & pos.colourBits[them];
            count = EmitPlain(pos, Base(King, from), targets, list, count);
            break;
        default: {
            // A passed-over pawn just below had no targets.
            const Bitboard below = pos.colourBits[us] & (bitMask[from] - 1);
            if (below && idlePawns >> (63 - std::countl_zero(below)) & 1) previous = 0;
            const int next = previous ? (63 - std::countl_zero(previous) + 1) & 63 : 0;
            ReportUnknownFigure(pos, from, next, count > first ? MoveKindOf(list[count - 1]) : 0);
            targets = 0;
            break;
        }
        }
        previous = targets;
    }
    return count;
}

template <bool Masked>
[[gnu::always_inline]] inline int GenerateNFor(const Position& pos, Move* list, int count,
                                               Bitboard allowed) {
    const int us = pos.sideToMove;
    const Bitboard occ = pos.occupiedBits, empty = ~occ;
    const Bitboard reach = Masked ? allowed : ~Bitboard(0);

    for (Bitboard own = pos.colourBits[us]; own; own &= own - 1) {
        const int from = std::countr_zero(own);
        const int type = TypeOn(pos, from);
        switch (type) {
        case Pawn: {
            if (bitMask[from] & SeventhRank[us]) break;
            const Bitboard one = pawnStep[from][us] & empty;
            if (!one) break;
            const Move base = Base(Pawn, from);
            const Move single = base | Target(std::countr_zero(one), MoveNormal, 0);
            const bool singleAllowed = !Masked || (one & reach);
            if (bitMask[from] & SecondRank[us]) {
                const Bitboard two = pawnStep[std::countr_zero(one)][us] & empty;
                if (two) {
                    const Move dbl = base | Target(std::countr_zero(two), MoveDoublePush, 0);
                    const bool doubleAllowed = !Masked || (two & reach);
                    // Targets go in ascending square order: Black's long step comes first.
                    if (us == White) {
                        if (singleAllowed) list[count++] = single;
                        if (doubleAllowed) list[count++] = dbl;
                    } else {
                        if (doubleAllowed) list[count++] = dbl;
                        if (singleAllowed) list[count++] = single;
                    }
                    break;
                }
            }
            if (singleAllowed) list[count++] = single;
            break;
        }
        case Knight:
            count = EmitQuiet(Base(Knight, from), knightAttacks[from] & empty & reach, list, count);
            break;
        case Bishop:
        case Rook:
        case Queen:
            count = EmitQuiet(Base(type, from), SliderTargets(occ, type, from) & empty & reach,
                              list, count);
            break;
        case King: {
            const int castlings = LegalCastlings(pos);
            if (castlings) {
                const CastlingWing* wing = pos.castling.wing[us];
                if (castlings & 1)
                    list[count++] = MakeMove(King, from, wing[SmallWing].kingTo, MoveCastle);
                if (castlings & 2)
                    list[count++] = MakeMove(King, from, wing[GreatWing].kingTo, MoveCastle);
            }
            count = EmitQuiet(Base(King, from), kingAttacks[from] & empty, list, count);
            break;
        }
        default:
            ReportError("generate", 35, "unknown figure in GenerateN()!");
            break;
        }
    }
    return count;
}

} // namespace

int GenerateAP(const Position& pos, Move* list, int count) {
    return GenerateAPFor<false>(pos, list, count, 0);
}
int GenerateN(const Position& pos, Move* list, int count) {
    return GenerateNFor<false>(pos, list, count, 0);
}
int GenerateAP(const Position& pos, Move* list, int count, Bitboard allowed) {
    return GenerateAPFor<true>(pos, list, count, allowed);
}
int GenerateN(const Position& pos, Move* list, int count, Bitboard allowed) {
    return GenerateNFor<true>(pos, list, count, allowed);
}

int LegalMoves(Position& pos, Move* list, KingCaptures kingCaptures) {
    const int count = GenerateN(pos, list, GenerateAP(pos, list, 0));
    int legal = 0;
    for (int i = 0; i < count; ++i) {
        const Move m = list[i];
        if (MoveKindOf(m) == MoveKingCapture ? kingCaptures == KeepKingCaptures
                                             : MoveIsLegal(pos, m))
            list[legal++] = m;
    }
    return legal;
}
