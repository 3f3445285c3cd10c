// Unmaking a move; the body, fixed to one colour, is UnmakeMoveFor in board/makemove.h.
#include "board/makemove.h"
#include "channels/io.h"

void ReportUnmakeCastling() {
    ReportError("undomove", __LINE__, "Illegal Castling, backup->Line(dst) is neither 6 nor 2!");
}

void ReportUnmakeKingCapture() { ReportError("undomove", __LINE__, "king capture detected!"); }

void UndoMove(Position& pos, const UndoRecord& undo) {
    if (pos.sideToMove == White)
        UnmakeMoveFor(pos, undo, White);
    else
        UnmakeMoveFor(pos, undo, Black);
}
