// Making a move: every view of the position changes together, incrementally. The body,
// fixed to one colour, is MakeMoveFor in board/makemove.h.
#include "board/makemove.h"
#include "channels/io.h"

void ReportMakeCastling() {
    ReportError("domove", __LINE__, "Illegal Castling, Line(dst) is neither 6 nor 2!");
}

void ReportMakeKingCapture() { ReportError("domove", __LINE__, "king capture detected!"); }

void DoMove(Position& pos, Move move, UndoRecord& undo) {
    if (pos.sideToMove == White)
        MakeMoveFor(pos, move, undo, White);
    else
        MakeMoveFor(pos, move, undo, Black);
}
