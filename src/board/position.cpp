// New game, full set-up from the board, and the bit helpers.
#include <bit>
#include <cstring>

#include "board/makemove.h"
#include "channels/io.h"

// The piece codes on the board are the source from which the square sets, king squares, counters
// and hash key are derived. NewGame lays out the start array and lets SetupPosition derive the
// rest. PositionIsConsistent repeats that derivation into locals and compares, so it detects drift
// from incremental updates without changing the position. PassGameMove and UnpassGameMove undo
// each other, keeping side, key, move number and gamePly in step.
static constexpr int8_t startBoard[64] = {
    4,  2,  3,  5,  6,  3,  2,  4,  //
    1,  1,  1,  1,  1,  1,  1,  1,  //
    0,  0,  0,  0,  0,  0,  0,  0,  //
    0,  0,  0,  0,  0,  0,  0,  0,  //
    0,  0,  0,  0,  0,  0,  0,  0,  //
    0,  0,  0,  0,  0,  0,  0,  0,  //
    -1, -1, -1, -1, -1, -1, -1, -1, //
    -4, -2, -3, -5, -6, -3, -2, -4,
};

// Their first values are set at start-up.
int32_t EngineSettings[64];

int32_t PopCount(Bitboard set) { return std::popcount(set); }

int32_t FirstBit(Bitboard set) { return set ? std::countr_zero(set) : 0; }

void PrintBitboard(Bitboard set) {
    char text[64 + 8 + 1];
    int n = 0;
    for (int s = 0; s < 64; ++s) {
        text[n++] = (set & bitMask[s]) ? '1' : 'x';
        if ((s & 7) == 7) text[n++] = '\n';
    }
    text[n] = 0;
    Print("%s", text);
}

// Reads board, sideToMove, epSquare, alreadyMoved and the castling rules, so these must be set
// first. A colour without a king keeps its old kingSquare.
int32_t SetupPosition(Position& pos) {
    for (int c = 0; c < 2; ++c) {
        pos.colourBits[c] = pos.pawnBits[c] = pos.knightBits[c] = 0;
        pos.bishopBits[c] = pos.rookBits[c] = pos.queenBits[c] = 0;
        pos.material[c] = pos.pawnCount[c] = 0;
    }
    pos.occupiedBits = 0;
    pos.hashKey = 0;
    for (int s = 0; s < 64; ++s) {
        int p = pos.board[s];
        if (!p) continue;
        int c = p > 0 ? White : Black;
        int t = p > 0 ? p : -p;
        pos.colourBits[c] |= bitMask[s];
        pos.occupiedBits |= bitMask[s];
        if (t == King) pos.kingSquare[c] = int8_t(s);
        (pos.*typeSet[t])[c] |= bitMask[s] & typeSetMask[t];
        if (t == Pawn) pos.pawnCount[c] += 1;
        pos.hashKey ^= pieceKeys[c][t][s];
        if (t != King) pos.material[c] += pieceValue[t];
    }
    // A colour's castling key goes in even when no flag is set, because a made move that changes
    // the flags takes out the old flags' key as it adds the new one.
    pos.hashKey ^= CastleKey(pos, Black, pos.alreadyMoved[Black] & 3);
    pos.hashKey ^= CastleKey(pos, White, pos.alreadyMoved[White] & 3);
    if (pos.epSquare) pos.hashKey ^= epKeys[pos.epSquare];
    if (pos.sideToMove == White) pos.hashKey ^= sideKey;
    return 1;
}

void NewGame(Position& pos) {
    // Wiping comes first, since the castling rules live inside pos; they in turn must be filled
    // before SetupPosition, whose key reads rightKeys.
    std::memset(&pos, 0, sizeof pos);
    std::memcpy(pos.board, startBoard, sizeof startBoard);
    SetStandardCastling(pos);
    pos.gameState = GameOn;
    pos.sideToMove = White;
    pos.moveNumber = 1;
    pos.searchPly = 1;
    SetupPosition(pos);
    pos.gamePly = GamePlyOf(pos.moveNumber, pos.sideToMove);
    AssertConsistent(pos);
}

void PassGameMove(Position& pos) {
    // The side is tested before the switch: Black passing at move 1 gives move 2 with White to
    // move, and gamePly goes from 1 to 2.
    if (pos.sideToMove == Black) pos.moveNumber += 1;
    SwitchSides(pos);
    pos.gamePly = GamePlyOf(pos.moveNumber, pos.sideToMove);
}

void UnpassGameMove(Position& pos) {
    SwitchSides(pos);
    // Tested after the switch, when the side is again the one that passed: move 2 with White to
    // move goes back to move 1 and gamePly 1.
    if (pos.sideToMove == Black) pos.moveNumber -= 1;
    pos.gamePly = GamePlyOf(pos.moveNumber, pos.sideToMove);
}

bool PositionIsConsistent(const Position& pos) {
    Bitboard colour[2] = {0, 0}, type[2][7] = {};
    int material[2] = {0, 0}, pawns[2] = {0, 0}, kings[2] = {0, 0};
    uint64_t key = 0;
    for (int s = 0; s < 64; ++s) {
        int p = pos.board[s];
        // A code beyond the king's would index past the local arrays, so it ends the check here.
        if (p < -King || p > King) return false;
        if (!p) continue;
        int c = p > 0 ? White : Black, t = p > 0 ? p : -p;
        colour[c] |= bitMask[s];
        type[c][t] |= bitMask[s];
        key ^= pieceKeys[c][t][s];
        if (t == King) {
            kings[c] += 1;
            if (pos.kingSquare[c] != s) return false;
        } else {
            material[c] += pieceValue[t];
        }
        if (t == Pawn) pawns[c] += 1;
    }
    key ^= CastleKey(pos, Black, pos.alreadyMoved[Black] & 3) ^
           CastleKey(pos, White, pos.alreadyMoved[White] & 3);
    if (pos.epSquare) key ^= epKeys[pos.epSquare];
    if (pos.sideToMove == White) key ^= sideKey;
    for (int c = 0; c < 2; ++c) {
        if (kings[c] != 1 || colour[c] != pos.colourBits[c]) return false;
        if (type[c][Pawn] != pos.pawnBits[c] || type[c][Knight] != pos.knightBits[c] ||
            type[c][Bishop] != pos.bishopBits[c] || type[c][Rook] != pos.rookBits[c] ||
            type[c][Queen] != pos.queenBits[c])
            return false;
        if (material[c] != pos.material[c] || pawns[c] != pos.pawnCount[c]) return false;
    }
    return pos.occupiedBits == (colour[0] | colour[1]) && key == pos.hashKey;
}
