// The bodies of make, unmake and the attack test, and the toggle of one piece shared with
// the set-up. Each body is expanded once per colour behind DoMove, UndoMove and
// IsAttacked, so that every index by colour is a constant.
#pragma once

#include <cstring>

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

// The reports of impossible moves, kept out of line and out of the hot code.
[[gnu::cold, gnu::noinline]] void ReportMakeCastling();
[[gnu::cold, gnu::noinline]] void ReportMakeKingCapture();
[[gnu::cold, gnu::noinline]] void ReportUnmakeCastling();
[[gnu::cold, gnu::noinline]] void ReportUnmakeKingCapture();

namespace movedetail {

// The rook of a castling move, to its square beside the king or back to its start. In
// Chess960 the squares may overlap: the king may stay where it is, land where the rook
// stood or leave the square the rook goes to. Returns the code the king's own step must
// leave behind: on `from` when making, on `to` when unmaking.
inline int8_t ShiftCastlingRook(Position& pos, const int us, int from, int to, bool back) {
    const int8_t rook = int8_t(us == White ? Rook : -Rook);
    const int wingIndex = CastlingWingOf(to);
    if (wingIndex < 0) {
        if (back)
            ReportUnmakeCastling();
        else
            ReportMakeCastling();
        return 0;
    }
    const CastlingWing& wing = pos.castling.wing[us][wingIndex];
    const int corner = wing.rookFrom, inner = wing.rookTo;
    Toggle(pos, us, Rook, corner);
    Toggle(pos, us, Rook, inner);
    if (back) {
        pos.board[inner] = 0;
        pos.board[corner] = rook;
        return to == from ? int8_t(us == White ? King : -King) : to == corner ? rook : 0;
    }
    pos.board[corner] = 0;
    pos.board[inner] = rook;
    return inner == from ? rook : 0;
}

} // namespace movedetail

// Make move with the mover fixed.
//
// Saved in the UndoRecord: the key, kind, squares, piece, placed type, captured type,
// the en-passant square, both clocks and both colours' castling flags. Everything else
// (bitboards, material, pawn counts, king square) is undone by repeating toggles.
//
// Speed notes. Each hot field (key, square sets) is read and written once, with its
// change gathered in a local first: every write and read back costs a trip through the
// store buffer, and the attack test, the unmake and the next make all wait on them. The
// steps run in an order that keeps few values alive at once. The record may live inside
// pos (game moves) but is never reached through pos here, hence the restrict.
[[gnu::always_inline]] inline void MakeMoveFor(Position& __restrict pos, Move move,
                                               UndoRecord& __restrict undo, const int us) {
    const int them = us ^ 1;
    const int piece = MovePiece(move), from = MoveFrom(move), to = MoveTo(move);
    const int kind = MoveKindOf(move), captured = MoveCaptured(move);
    const int placed = kind == MovePromotion ? MovePromotionCode(move) + 2 : piece;

    // 1. The record, and the clocks it saves.
    const int oldEp = pos.epSquare;
    undo.savedKey = pos.hashKey;
    {
        const int32_t oldClock = pos.halfmoveClock, oldIrreversible = pos.lastIrreversible;
        const int ply = pos.searchPly;
        const bool irreversible = captured || piece == Pawn;
        pos.lastIrreversible = irreversible ? pos.gamePly + ply : oldIrreversible;
        pos.halfmoveClock = irreversible ? 1 : oldClock + 1;
        pos.lastTo[ply] = to;
        undo.kind = int8_t(kind);
        undo.from = int8_t(from);
        undo.to = int8_t(to);
        undo.piece = int8_t(piece);
        undo.placed = int8_t(placed);
        undo.savedEp = int8_t(oldEp);
        undo.captured = captured;
        undo.savedHalfmoveClock = oldClock;
        undo.savedLastIrreversible = oldIrreversible;
        std::memcpy(undo.savedAlreadyMoved, pos.alreadyMoved, 2);
    }

    // 2. The rare kinds work on pos directly, before the common steps read it; one test
    // lets the common kinds pass.
    constexpr unsigned rareKinds = 1u << MoveEnPassant | 1u << MoveCastle | 1u << MovePromotion;
    int8_t leftBehind = 0; // what `from` holds after the move
    if (rareKinds >> kind & 1) [[unlikely]] {
        if (kind == MoveEnPassant) {
            const int victim = us == White ? to - 8 : to + 8;
            Toggle(pos, them, Pawn, victim);
            pos.board[victim] = 0;
            pos.material[them] -= 100;
            pos.pawnCount[them] -= 1;
        } else if (kind == MoveCastle) {
            leftBehind = movedetail::ShiftCastlingRook(pos, us, from, to, false);
        } else {
            pos.material[us] += pieceValue[placed] - 100;
            pos.pawnCount[us] -= 1;
        }
    }

    // 3. Lift the piece and put it down. The move names the piece on `from`; taking it
    // from the move rather than the board keeps a load off the key's dependency chain.
    const Bitboard fromBit = Bitboard(1) << from, toBit = Bitboard(1) << to;
    uint64_t delta = pieceKeys[us][piece][from] ^ pieceKeys[us][placed][to];
    Bitboard occupiedDelta = fromBit ^ toBit;
    if (piece == placed) [[likely]] {
        // One write for both squares; kings have no set of their own.
        if (piece >= Pawn && piece <= Queen) (pos.*typeSet[piece])[us] ^= fromBit | toBit;
    } else {
        (pos.*typeSet[piece])[us] ^= fromBit & typeSetMask[piece];
        (pos.*typeSet[placed])[us] ^= toBit & typeSetMask[placed];
    }
    pos.colourBits[us] ^= fromBit ^ toBit; // a castling king may stay on its square
    pos.board[from] = leftBehind;
    pos.board[to] = int8_t(us == White ? placed : -placed);

    // 4. En passant square: the old one goes, a double push sets the square passed over.
    int newEp = 0;
    if (oldEp) delta ^= epKeys[oldEp];
    if (kind == MoveDoublePush) {
        newEp = (from + to) >> 1;
        delta ^= epKeys[newEp];
    }
    pos.epSquare = int8_t(newEp);

    // 5. The victim, and the castling flags a rook taken at home takes with it.
    int8_t flagPair[2];
    std::memcpy(flagPair, pos.alreadyMoved, 2);
    if (captured) {
        if (captured == King) [[unlikely]] {
            ReportMakeKingCapture();
        } else {
            (pos.*typeSet[captured])[them] ^= toBit;
            pos.colourBits[them] ^= toBit;
            occupiedDelta = fromBit;
            delta ^= pieceKeys[them][captured][to];
        }
        pos.material[them] -= pieceValue[captured];
        pos.pawnCount[them] -= captured == Pawn;
        const int enemyFlags = flagPair[them] | pos.castling.taken[them][captured][to];
        if (enemyFlags != flagPair[them]) {
            delta ^= CastleKey(pos, them, flagPair[them]) ^ CastleKey(pos, them, enemyFlags);
            flagPair[them] = int8_t(enemyFlags);
        }
    }

    // 6. A king move (castling included) gives up both sides, a rook leaving its corner one.
    const int newFlags = flagPair[us] | pos.castling.lost[us][piece][from];
    if (newFlags != flagPair[us]) {
        delta ^= CastleKey(pos, us, flagPair[us]) ^ CastleKey(pos, us, newFlags);
        flagPair[us] = int8_t(newFlags);
    }
    if (piece == King) pos.kingSquare[us] = int8_t(to);
    std::memcpy(pos.alreadyMoved, flagPair, 2);

    // 7. Key and history.
    const uint64_t key = pos.hashKey ^ delta; // the rare kinds' toggles are in it
    pos.hashKey = key;
    pos.occupiedBits ^= occupiedDelta;
    const int gamePly = GamePlyOf(pos.moveNumber, us);
    pos.gamePly = gamePly;
    pos.keyHistory[gamePly + pos.searchPly] = key;
    AssertConsistent(pos);
}

// Unmake move with the mover fixed: the saved scalars and key come back and every toggle
// of the square sets is repeated. Like make move each hot field is read and written once;
// the record may be a game move's in pos.history, never reached through pos here.
[[gnu::always_inline]] inline void UnmakeMoveFor(Position& __restrict pos,
                                                 const UndoRecord& __restrict undo, const int us) {
    const int them = us ^ 1;
    const int from = undo.from, to = undo.to, piece = undo.piece, placed = undo.placed;
    const int captured = undo.captured, kind = undo.kind;

    // 1. Scalars.
    pos.halfmoveClock = undo.savedHalfmoveClock;
    pos.lastIrreversible = undo.savedLastIrreversible;
    pos.gamePly = GamePlyOf(pos.moveNumber, us);

    // 2. The rare kinds work on pos directly, before the common steps read it.
    int8_t restored = int8_t(them == White ? captured : -captured); // 0 when nothing was taken
    if (kind == MoveCastle || kind == MoveEnPassant) [[unlikely]] {
        if (kind == MoveCastle) {
            restored = movedetail::ShiftCastlingRook(pos, us, from, to, true);
        } else {
            const int victim = us == White ? to - 8 : to + 8;
            Toggle(pos, them, Pawn, victim);
            pos.board[victim] = int8_t(them == White ? Pawn : -Pawn);
            pos.material[them] += 100;
            pos.pawnCount[them] += 1;
        }
    }
    if (placed != piece) [[unlikely]] {
        pos.material[us] -= pieceValue[placed] - 100;
        pos.pawnCount[us] += 1;
    }

    // 3. Lift the placed piece, return the moving piece.
    const Bitboard fromBit = Bitboard(1) << from, toBit = Bitboard(1) << to;
    Bitboard occupiedDelta = fromBit ^ toBit;
    if (placed == piece) [[likely]] {
        // One write for both squares; kings have no set of their own.
        if (piece >= Pawn && piece <= Queen) (pos.*typeSet[piece])[us] ^= fromBit | toBit;
    } else {
        (pos.*typeSet[placed])[us] ^= toBit & typeSetMask[placed];
        (pos.*typeSet[piece])[us] ^= fromBit & typeSetMask[piece];
    }
    pos.colourBits[us] ^= fromBit ^ toBit;
    pos.board[from] = int8_t(us == White ? piece : -piece);
    pos.board[to] = restored;
    if (piece == King) pos.kingSquare[us] = int8_t(from);

    // 4. The victim comes back.
    if (captured) {
        if (captured == King) [[unlikely]] {
            ReportUnmakeKingCapture();
        } else {
            (pos.*typeSet[captured])[them] ^= toBit;
            pos.colourBits[them] ^= toBit;
            occupiedDelta = fromBit;
        }
        pos.material[them] += pieceValue[captured];
        pos.pawnCount[them] += captured == Pawn;
    }

    // 5. En passant square, both colours' flags (a rook taken at home changed the
    // victim's too) and the key.
    pos.epSquare = undo.savedEp;
    std::memcpy(pos.alreadyMoved, undo.savedAlreadyMoved, 2);
    pos.hashKey = undo.savedKey;
    pos.occupiedBits ^= occupiedDelta;
    AssertConsistent(pos);
}

// Is square s attacked by the colour `by`? The cheap leapers first; a line is looked up
// only when an enemy slider of its kind stands somewhere on it, and queens join both
// slider tests (the answer is the same).
[[gnu::always_inline]] inline int32_t AttackedBy(const Position& pos, int s, const int by) {
    const int victim = by ^ 1;
    if (pawnAttacks[s][victim] & pos.pawnBits[by]) return 1;
    if (knightAttacks[s] & pos.knightBits[by]) return 1;
    const Bitboard occ = pos.occupiedBits;
    const Bitboard diagonal = pos.bishopBits[by] | pos.queenBits[by];
    if (diagMask[s] & diagonal && DiagAttacksOf(occ, s) & diagonal) return 1;
    if (antiDiagMask[s] & diagonal && AntiDiagAttacksOf(occ, s) & diagonal) return 1;
    const Bitboard straight = pos.rookBits[by] | pos.queenBits[by];
    if ((straight >> (s & 56)) & 255 && RankAttacksOf(occ, s) & straight) return 1;
    if ((straight >> Line(s)) & 0x0101010101010101ULL && FileAttacksOf(occ, s) & straight) return 1;
    return (kingAttacks[s] & bitMask[pos.kingSquare[by]]) ? 1 : 0;
}
