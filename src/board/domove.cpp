// Making a move: every view of the position changes together, incrementally.
//
// Saved in the UndoRecord: kind, squares, piece, placed type, captured type, the
// en-passant square, both clocks and both colours' castling flags. Everything else
// (bitboards, material, pawn counts, key, king square) is undone by repeating toggles.
#include <cstring>

#include "board/toggle.h"
#include "frontend/io.h"

namespace {

// Castling flags a move of this type from this square sets for its mover: a rook leaving
// its home corner gives up that side, any king move both.
constexpr int FlagsLost(int colour, int type, int square) {
    const int home = colour == White ? A1 : A8;
    if (type == King) return 3;
    if (type != Rook) return 0;
    return square == home + 7 ? 1 : square == home ? 2 : 0;
}

// Castling flags the owner of a piece of this type loses when it is captured on this
// square: a rook on its home corner takes that side with it.
constexpr int FlagsTaken(int colour, int type, int square) {
    return type == Rook ? FlagsLost(colour, Rook, square) : 0;
}

struct FlagTable {
    int8_t lost[2][8][64];
    int8_t taken[2][8][64];
};
constexpr FlagTable MakeFlagTable() {
    FlagTable t{};
    for (int c = 0; c < 2; ++c)
        for (int type = 0; type < 8; ++type)
            for (int s = 0; s < 64; ++s) {
                t.lost[c][type][s] = int8_t(FlagsLost(c, type, s));
                t.taken[c][type][s] = int8_t(FlagsTaken(c, type, s));
            }
    return t;
}
constexpr FlagTable flagTable = MakeFlagTable();

void MoveCastlingRook(Position& pos, int us, int to) {
    const int home = us == White ? A1 : A8;
    const int8_t rook = int8_t(us == White ? Rook : -Rook);
    int rookFrom, rookTo;
    if (Line(to) == 6) {
        rookFrom = home + 7;
        rookTo = home + 5;
    } else if (Line(to) == 2) {
        rookFrom = home;
        rookTo = home + 3;
    } else {
        ReportError("domove", __LINE__, "Illegal Castling, Line(dst) is neither 6 nor 2!");
        return;
    }
    Toggle(pos, us, Rook, rookFrom);
    Toggle(pos, us, Rook, rookTo);
    pos.board[rookFrom] = 0;
    pos.board[rookTo] = rook;
}

// Written once and expanded for each colour, so that every index by colour is a constant.
//
// Speed notes. Each hot field (key, square sets) is read and written once, with its
// change gathered in a local first: every write and read back costs a trip through the
// store buffer, and the attack test, the unmake and the next make all wait on them. The
// steps run in an order that keeps few values alive at once. The record may live inside
// pos (game moves) but is never reached through pos here, hence the restrict.
__attribute__((always_inline)) inline void MakeFor(Position& __restrict pos, Move move,
                                                   UndoRecord& __restrict undo, const int us) {
    const int them = us ^ 1;
    const int piece = MovePiece(move), from = MoveFrom(move), to = MoveTo(move);
    const int kind = MoveKindOf(move), captured = MoveCaptured(move);
    const int placed = kind == MovePromotion ? MovePromotionCode(move) + 2 : piece;

    // 1. The record, and the clocks it saves.
    const int oldEp = pos.epSquare;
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

    // 2. The rare kinds work on pos directly, before the common steps read it.
    if (kind == MoveEnPassant) {
        const int victim = us == White ? to - 8 : to + 8;
        Toggle(pos, them, Pawn, victim);
        pos.board[victim] = 0;
        pos.material[them] -= 100;
        pos.pawnCount[them] -= 1;
    } else if (kind == MoveCastle) {
        MoveCastlingRook(pos, us, to);
    } else if (kind == MovePromotion) {
        pos.material[us] += pieceValue[placed] - 100;
        pos.pawnCount[us] -= 1;
    }

    // 3. Lift the piece and put it down; kings have no set of their own.
    const int code = pos.board[from];
    const int moving = code < 0 ? -code : code;
    const Bitboard fromBit = bitMask[from], toBit = bitMask[to];
    uint64_t delta = pieceKeys[us][moving][from] ^ pieceKeys[us][placed][to];
    Bitboard occupiedDelta = fromBit ^ toBit;
    if (moving == placed) {
        // One write for both squares; kings have no set of their own.
        if (moving >= Pawn && moving <= Queen) (pos.*typeSet[moving])[us] ^= fromBit | toBit;
    } else {
        (pos.*typeSet[moving])[us] ^= fromBit & typeSetMask[moving];
        (pos.*typeSet[placed])[us] ^= toBit & typeSetMask[placed];
    }
    pos.colourBits[us] ^= fromBit | toBit;
    pos.board[from] = 0;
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
        if (captured == King) {
            ReportError("domove", __LINE__, "king capture detected!");
        } else {
            (pos.*typeSet[captured])[them] ^= toBit;
            pos.colourBits[them] ^= toBit;
            occupiedDelta = fromBit;
            delta ^= pieceKeys[them][captured][to];
        }
        pos.material[them] -= pieceValue[captured];
        pos.pawnCount[them] -= captured == Pawn;
        const int enemyFlags = flagPair[them] | flagTable.taken[them][captured][to];
        if (enemyFlags != flagPair[them]) {
            delta ^= castleKeys[them][flagPair[them]] ^ castleKeys[them][enemyFlags];
            flagPair[them] = int8_t(enemyFlags);
        }
    }

    // 6. A king move (castling included) gives up both sides, a rook leaving its corner one.
    const int newFlags = flagPair[us] | flagTable.lost[us][piece][from];
    if (newFlags != flagPair[us]) {
        delta ^= castleKeys[us][flagPair[us]] ^ castleKeys[us][newFlags];
        flagPair[us] = int8_t(newFlags);
    }
    if (piece == King) pos.kingSquare[us] = int8_t(to);
    std::memcpy(pos.alreadyMoved, flagPair, 2);

    // 7. Key and history.
    const uint64_t key = pos.hashKey ^ delta;
    pos.hashKey = key;
    pos.occupiedBits ^= occupiedDelta;
    const int gamePly = GamePlyOf(pos.moveNumber, us);
    pos.gamePly = gamePly;
    pos.keyHistory[gamePly + pos.searchPly] = key;
}

} // namespace

void DoMove(Position& pos, Move move, UndoRecord& undo) {
    if (pos.sideToMove == White)
        MakeFor(pos, move, undo, White);
    else
        MakeFor(pos, move, undo, Black);
}
