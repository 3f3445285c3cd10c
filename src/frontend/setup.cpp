// A game set up from a FEN, as both dialects accept it.
#include "board/tables.h"
#include "frontend/frontend.h"

// Why the search cannot be given this position, or nullptr.
static const char* Unplayable(Position& pos) {
    if ((pos.pawnBits[Black] | pos.pawnBits[White]) & (rankMask[0] | rankMask[7]))
        return "FEN refused: a pawn on the first or last rank!";
    SwitchSides(pos);
    const bool exposed = IsAttacked(pos, pos.kingSquare[pos.sideToMove]);
    SwitchSides(pos);
    // The side that has just moved is in check: the search would take its king.
    return exposed ? "FEN refused: the side not to move is in check!" : nullptr;
}

// A castling right whose king or rook is not at home is dropped; the key becomes the one
// of the same position written without it.
static void DropImpossibleCastling(Position& pos) {
    for (int colour = Black; colour <= White; ++colour) {
        const int sign = colour == White ? 1 : -1;
        const CastlingWing* wing = pos.castling.wing[colour];
        const int old = pos.alreadyMoved[colour] & 3;
        int moved = old;
        if (pos.board[wing[SmallWing].kingFrom] != sign * King) moved = 3;
        if (pos.board[wing[SmallWing].rookFrom] != sign * Rook) moved |= 1;
        if (pos.board[wing[GreatWing].rookFrom] != sign * Rook) moved |= 2;
        pos.alreadyMoved[colour] = int8_t(moved);
        pos.hashKey ^= CastleKey(pos, colour, old) ^ CastleKey(pos, colour, moved);
    }
}

int SetUpFromFen(Position& pos, char* text, char** rest, const char** refusal) {
    *refusal = nullptr;
    static Position previous;
    previous = pos;
    const int previousPlies = gamePliesPlayed;
    if (!ParseFen(pos, text, rest)) return 0;
    if ((*refusal = Unplayable(pos))) {
        pos = previous;
        gamePliesPlayed = previousPlies;
        *rest = nullptr;
        return 0;
    }
    DropImpossibleCastling(pos);
    return 1;
}
