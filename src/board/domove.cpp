// Making a move: every view of the position changes together, incrementally.
#include "board/toggle.h"
#include "frontend/io.h"

void DoMove(Position& pos, Move move, UndoRecord& undo) {
    const int us = pos.sideToMove, them = us ^ 1;
    const int piece = MovePiece(move), from = MoveFrom(move), to = MoveTo(move);
    const int kind = MoveKindOf(move), captured = MoveCaptured(move);

    undo.kind = int8_t(kind);
    undo.from = int8_t(from);
    undo.to = int8_t(to);
    undo.piece = int8_t(piece);
    undo.captured = captured;
    undo.savedEp = pos.epSquare;
    undo.savedHalfmoveClock = pos.halfmoveClock;
    undo.savedLastIrreversible = pos.lastIrreversible;

    pos.lastTo[pos.searchPly] = to;

    if (captured || piece == Pawn) {
        pos.lastIrreversible = pos.gamePly + pos.searchPly;
        pos.halfmoveClock = 1;
    } else {
        pos.halfmoveClock += 1;
    }

    if (pos.epSquare) {
        pos.hashKey ^= epKeys[pos.epSquare];
        pos.epSquare = 0;
    }

    if (kind == MoveDoublePush) {
        pos.epSquare = int8_t(FirstBit(pawnStep[from][us]));
        pos.hashKey ^= epKeys[pos.epSquare];
    } else if (kind == MoveEnPassant) {
        const int victim = us == White ? to - 8 : to + 8;
        TogglePiece(pos, them, Pawn, victim);
        pos.board[victim] = 0;
        pos.material[them] -= 100;
        pos.pawnCount[them] -= 1;
    }

    pos.hashKey ^= castleKeys[us][pos.alreadyMoved[us]];
    undo.savedAlreadyMoved[us] = pos.alreadyMoved[us];
    undo.savedAlreadyMoved[them] = pos.alreadyMoved[them];

    if (kind == MoveCastle) {
        pos.alreadyMoved[us] = 3;
        const int home = us == White ? 0 : 56;
        const int8_t rook = int8_t(us == White ? Rook : -Rook);
        if (Line(to) == 6) {
            TogglePiece(pos, us, Rook, home + 7);
            TogglePiece(pos, us, Rook, home + 5);
            pos.board[home + 7] = 0;
            pos.board[home + 5] = rook;
        } else if (Line(to) == 2) {
            TogglePiece(pos, us, Rook, home);
            TogglePiece(pos, us, Rook, home + 3);
            pos.board[home] = 0;
            pos.board[home + 3] = rook;
        } else {
            ReportError("domove", __LINE__, "Illegal Castling, Line(dst) is neither 6 nor 2!");
        }
    }

    const int moving = pos.board[from] < 0 ? -pos.board[from] : pos.board[from];
    TogglePiece(pos, us, moving, from);
    pos.board[from] = 0;

    if (captured) {
        if (captured == King)
            ReportError("domove", __LINE__, "king capture detected!");
        else
            TogglePiece(pos, them, captured, to);
        pos.material[them] -= pieceValue[captured];
        if (captured == Pawn) pos.pawnCount[them] -= 1;
        // A rook taken at home takes its owner's castling on that side with it.
        if (captured == Rook) {
            const int lost = RookHomeBit(them, to);
            if (lost && !(pos.alreadyMoved[them] & lost)) {
                pos.hashKey ^= castleKeys[them][pos.alreadyMoved[them]];
                pos.alreadyMoved[them] = int8_t(pos.alreadyMoved[them] | lost);
                pos.hashKey ^= castleKeys[them][pos.alreadyMoved[them]];
            }
        }
    }

    int placed = piece;
    if (kind == MovePromotion) {
        placed = MovePromotionCode(move) + 2;
        pos.material[us] += pieceValue[placed] - 100;
        pos.pawnCount[us] -= 1;
    }
    undo.placed = int8_t(placed);

    TogglePiece(pos, us, placed, to);
    pos.board[to] = int8_t(us == White ? placed : -placed);

    if (piece == Rook) {
        pos.alreadyMoved[us] = int8_t(pos.alreadyMoved[us] | RookHomeBit(us, from));
    } else if (piece == King) {
        pos.kingSquare[us] = int8_t(to);
        pos.alreadyMoved[us] = 3;
    }
    pos.hashKey ^= castleKeys[us][pos.alreadyMoved[us]];

    pos.gamePly = GamePlyOf(pos.moveNumber, us);
    pos.keyHistory[pos.gamePly + pos.searchPly] = pos.hashKey;
}
