// Unmaking a move: the saved scalars come back and every toggle of the move is repeated.
#include "board/toggle.h"
#include "frontend/io.h"

void UndoMove(Position& pos, const UndoRecord& undo) {
    const int us = pos.sideToMove, them = us ^ 1;
    const int from = undo.from, to = undo.to, piece = undo.piece, placed = undo.placed;
    const int captured = undo.captured;

    pos.halfmoveClock = undo.savedHalfmoveClock;
    pos.lastIrreversible = undo.savedLastIrreversible;

    if (pos.epSquare) pos.hashKey ^= epKeys[pos.epSquare];
    pos.epSquare = undo.savedEp;
    if (pos.epSquare) pos.hashKey ^= epKeys[pos.epSquare];

    if (piece == King) pos.kingSquare[us] = int8_t(from);

    pos.hashKey ^= castleKeys[us][pos.alreadyMoved[us]];
    pos.alreadyMoved[us] = undo.savedAlreadyMoved[us];
    pos.hashKey ^= castleKeys[us][pos.alreadyMoved[us]];
    if (pos.alreadyMoved[them] != undo.savedAlreadyMoved[them]) {
        pos.hashKey ^= castleKeys[them][pos.alreadyMoved[them]];
        pos.alreadyMoved[them] = undo.savedAlreadyMoved[them];
        pos.hashKey ^= castleKeys[them][pos.alreadyMoved[them]];
    }

    if (undo.kind == MoveCastle) {
        const int home = us == White ? 0 : 56;
        const int8_t rook = int8_t(us == White ? Rook : -Rook);
        if (Line(to) == 6) {
            TogglePiece(pos, us, Rook, home + 7);
            TogglePiece(pos, us, Rook, home + 5);
            pos.board[home + 7] = rook;
            pos.board[home + 5] = 0;
        } else if (Line(to) == 2) {
            TogglePiece(pos, us, Rook, home);
            TogglePiece(pos, us, Rook, home + 3);
            pos.board[home] = rook;
            pos.board[home + 3] = 0;
        } else {
            ReportError("undomove", __LINE__,
                        "Illegal Castling, backup->Line(dst) is neither 6 nor 2!");
        }
    } else if (undo.kind == MoveEnPassant) {
        const int victim = us == White ? to - 8 : to + 8;
        TogglePiece(pos, them, Pawn, victim);
        pos.board[victim] = int8_t(them == White ? Pawn : -Pawn);
        pos.material[them] += 100;
        pos.pawnCount[them] += 1;
    }

    if (placed != piece) {
        pos.material[us] -= pieceValue[placed] - 100;
        pos.pawnCount[us] += 1;
    }

    TogglePiece(pos, us, placed, to);

    if (!captured) {
        pos.board[to] = 0;
    } else {
        if (captured == King)
            ReportError("undomove", __LINE__, "king capture detected!");
        else
            TogglePiece(pos, them, captured, to);
        pos.board[to] = int8_t(them == White ? captured : -captured);
        pos.material[them] += pieceValue[captured];
        if (captured == Pawn) pos.pawnCount[them] += 1;
    }

    TogglePiece(pos, us, piece, from);

    pos.gamePly = GamePlyOf(pos.moveNumber, us);
    pos.board[from] = int8_t(us == White ? piece : -piece);
}
