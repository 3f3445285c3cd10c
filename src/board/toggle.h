// Toggling one piece in or out of every view of the position; shared by make and unmake.
#pragma once

#include "board/tables.h"

inline Bitboard* PieceTypeBits(Position& pos, int colour, int type) {
    switch (type) {
    case Pawn:
        return &pos.pawnBits[colour];
    case Knight:
        return &pos.knightBits[colour];
    case Bishop:
        return &pos.bishopBits[colour];
    case Rook:
        return &pos.rookBits[colour];
    case Queen:
        return &pos.queenBits[colour];
    default:
        return nullptr; // kings have no set of their own
    }
}

inline void TogglePiece(Position& pos, int colour, int type, int square) {
    const Bitboard b = bitMask[square];
    if (type != King) *PieceTypeBits(pos, colour, type) ^= b;
    pos.colourBits[colour] ^= b;
    pos.occupiedBits ^= b;
    pos.hashKey ^= pieceKeys[colour][type][square];
}

// Castling bit a rook's home square carries for its owner: 1 on the h-file, 2 on the a-file.
inline int RookHomeBit(int colour, int square) {
    const int home = colour == White ? 0 : 56;
    return square == home + 7 ? 1 : square == home ? 2 : 0;
}
