// Position set-up for the evaluation tests: a FEN with the fields the evaluation reads
// beyond it, and the colour mirror of a position.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/position.h"
#include "support/fixture.h"

// Sets pos from a FEN, then the two fields a FEN cannot carry: the ply count that the
// phase reads and white's castling state at the root (startAlreadyMoved; black's and, when
// not given, white's copy alreadyMoved as the driver does).
inline void Place(Position& pos, const std::string& fen, int gamePly = 60, int whiteStart = -1) {
    SetFen(pos, fen);
    pos.gamePly = gamePly;
    pos.startAlreadyMoved[White] = whiteStart >= 0 ? whiteStart : pos.alreadyMoved[White];
    pos.startAlreadyMoved[Black] = pos.alreadyMoved[Black];
}

// The same position with the colours exchanged and the board turned over; the other side
// is to move, so Evaluate must give the same number. The ply count changes parity with the
// side to move; 40/41 and 42/43 pair up, so the phase boundary at 42 is never crossed.
inline void MirrorColours(const Position& from, Position& to) {
    NewGame(to);
    for (int s = 0; s < 64; ++s) to.board[s ^ 56] = int8_t(-from.board[s]);
    to.sideToMove = int8_t(from.sideToMove ^ 1);
    for (int c = 0; c < 2; ++c) {
        to.alreadyMoved[c] = from.alreadyMoved[c ^ 1];
        to.startAlreadyMoved[c] = from.startAlreadyMoved[c ^ 1];
    }
    to.epSquare = int8_t(from.epSquare ? from.epSquare ^ 56 : 0);
    to.gamePly = from.gamePly ^ 1;
    to.moveNumber = from.moveNumber;
    to.searchPly = from.searchPly;
    SetupPosition(to);
}
