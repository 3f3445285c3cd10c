// The castling geometry of a game: one row per colour and wing. It belongs to the
// position, since where king and rooks start is a property of the game being played.
#pragma once

#include <cstdint>

#include "board/types.h"

// The wing of a castling; also the bit of alreadyMoved that gives it up (1 << wing).
enum CastlingWingIndex : int { SmallWing = 0, GreatWing = 1 };

// The wing a castling move goes to, from the file its king lands on; -1 for no such file.
constexpr int CastlingWingOf(int kingTo) {
    return Line(kingTo) == 6 ? SmallWing : Line(kingTo) == 2 ? GreatWing : -1;
}

struct CastlingWing {
    Bitboard mustBeEmpty;       // what king and rook cross or reach, the two themselves aside
    Bitboard mustNotBeAttacked; // the king's square, the squares it crosses and its target
    // Where an enemy rook or queen would see the king's target once the rook has left its
    // square: a rook on b1 shields c1 from a1.
    Bitboard uncoveredFrom;
    int8_t kingFrom, kingTo, rookFrom, rookTo;
};

struct CastlingRules {
    CastlingWing wing[2][2]; // [colour][wing]
    // alreadyMoved bits a colour gives up when its piece of a type leaves a square, and
    // when its piece of a type is captured on one.
    int8_t lost[2][8][64];
    int8_t taken[2][8][64];
    // Added to castleKeys for each colour's flags: a right whose rook starts elsewhere than
    // in the corner is another right (zero in the standard game).
    uint64_t rightKeys[2][4];
};

struct Position;
// The rules for kings and castling rooks on these files of each colour's first rank
// (rookFile [colour][wing]).
void SetCastlingRules(Position& pos, const int kingFile[2], const int rookFile[2][2]);
// The rook files of the standard game: [wing].
inline constexpr int cornerFile[2] = {7, 0};
// The rules of the standard game: kings on the e-file, rooks in the corners.
void SetStandardCastling(Position& pos);
