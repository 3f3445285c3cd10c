// Unmaking a move: the saved scalars come back and every toggle of the move is repeated.
#include <cstring>

#include "board/toggle.h"
#include "frontend/io.h"

namespace {

void ReturnCastlingRook(Position& pos, int us, int to) {
    const int home = us == White ? A1 : A8;
    const int8_t rook = int8_t(us == White ? Rook : -Rook);
    int rookHome, rookTo;
    if (Line(to) == 6) {
        rookHome = home + 7;
        rookTo = home + 5;
    } else if (Line(to) == 2) {
        rookHome = home;
        rookTo = home + 3;
    } else {
        ReportError("undomove", __LINE__,
                    "Illegal Castling, backup->Line(dst) is neither 6 nor 2!");
        return;
    }
    Toggle(pos, us, Rook, rookHome);
    Toggle(pos, us, Rook, rookTo);
    pos.board[rookHome] = rook;
    pos.board[rookTo] = 0;
}

// Expanded for each colour like make move, and like it each hot field is read and
// written once; the record may be a game move's in pos.history, never reached through
// pos here.
__attribute__((always_inline)) inline void
UnmakeFor(Position& __restrict pos, const UndoRecord& __restrict undo, const int us) {
    const int them = us ^ 1;
    const int from = undo.from, to = undo.to, piece = undo.piece, placed = undo.placed;
    const int captured = undo.captured, kind = undo.kind;

    // 1. Scalars.
    pos.halfmoveClock = undo.savedHalfmoveClock;
    pos.lastIrreversible = undo.savedLastIrreversible;
    pos.gamePly = GamePlyOf(pos.moveNumber, us);

    // 2. The rare kinds work on pos directly, before the common steps read it.
    if (kind == MoveCastle) {
        ReturnCastlingRook(pos, us, to);
    } else if (kind == MoveEnPassant) {
        const int victim = us == White ? to - 8 : to + 8;
        Toggle(pos, them, Pawn, victim);
        pos.board[victim] = int8_t(them == White ? Pawn : -Pawn);
        pos.material[them] += 100;
        pos.pawnCount[them] += 1;
    }
    if (placed != piece) {
        pos.material[us] -= pieceValue[placed] - 100;
        pos.pawnCount[us] += 1;
    }

    // 3. Lift the placed piece, return the moving piece.
    const Bitboard fromBit = bitMask[from], toBit = bitMask[to];
    uint64_t delta = pieceKeys[us][placed][to] ^ pieceKeys[us][piece][from];
    Bitboard occupiedDelta = fromBit ^ toBit;
    if (placed == piece) {
        // One write for both squares; kings have no set of their own.
        if (piece >= Pawn && piece <= Queen) (pos.*typeSet[piece])[us] ^= fromBit | toBit;
    } else {
        (pos.*typeSet[placed])[us] ^= toBit & typeSetMask[placed];
        (pos.*typeSet[piece])[us] ^= fromBit & typeSetMask[piece];
    }
    pos.colourBits[us] ^= fromBit | toBit;
    pos.board[from] = int8_t(us == White ? piece : -piece);
    pos.board[to] = int8_t(them == White ? captured : -captured); // 0 when nothing was taken
    if (piece == King) pos.kingSquare[us] = int8_t(from);

    // 4. The victim comes back.
    if (captured) {
        if (captured == King) {
            ReportError("undomove", __LINE__, "king capture detected!");
        } else {
            (pos.*typeSet[captured])[them] ^= toBit;
            pos.colourBits[them] ^= toBit;
            occupiedDelta = fromBit;
            delta ^= pieceKeys[them][captured][to];
        }
        pos.material[them] += pieceValue[captured];
        pos.pawnCount[them] += captured == Pawn;
    }

    // 5. En passant square and flags, both colours' (a rook taken at home changed the
    // victim's too); the flags travel as one two-byte unit, as make move writes them.
    const int ep = pos.epSquare, savedEp = undo.savedEp;
    if (ep) delta ^= epKeys[ep];
    if (savedEp) delta ^= epKeys[savedEp];
    pos.epSquare = int8_t(savedEp);
    int8_t saved[2], current[2];
    std::memcpy(saved, undo.savedAlreadyMoved, 2);
    std::memcpy(current, pos.alreadyMoved, 2);
    if (std::memcmp(current, saved, 2) != 0) {
        delta ^= castleKeys[us][current[us]] ^ castleKeys[us][saved[us]];
        delta ^= castleKeys[them][current[them]] ^ castleKeys[them][saved[them]];
        std::memcpy(pos.alreadyMoved, saved, 2);
    }

    pos.hashKey ^= delta;
    pos.occupiedBits ^= occupiedDelta;
}

} // namespace

void UndoMove(Position& pos, const UndoRecord& undo) {
    if (pos.sideToMove == White)
        UnmakeFor(pos, undo, White);
    else
        UnmakeFor(pos, undo, Black);
}
