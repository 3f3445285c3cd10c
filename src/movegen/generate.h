// Move generators. A full pseudo-legal list is GenerateAP followed by GenerateN
// continuing its count; castling is produced only when fully legal.
#pragma once

#include "board/position.h"

// Captures, en passant, promotions and king captures; returns the new count.
int GenerateAP(const Position& pos, Move* list, int count);
// Quiet moves and castling; returns the new count.
int GenerateN(const Position& pos, Move* list, int count);
// The same lists without the moves of pieces other than the king that go outside allowed
// (en passant stays); the rest keep their order.
int GenerateAP(const Position& pos, Move* list, int count, Bitboard allowed);
int GenerateN(const Position& pos, Move* list, int count, Bitboard allowed);

// A king capture stands only where the side not to move is in check: the UCI root keeps
// it as the move that answers such a position, everyone else drops it.
enum KingCaptures { DropKingCaptures, KeepKingCaptures };
// The legal moves of the side to move in the generators' order; returns the count. The list
// needs room for MaxMoves. A kept king capture is never made to be tested.
int LegalMoves(Position& pos, Move* list, KingCaptures kingCaptures);

// Leaves of the legal move tree of this depth (at least 1) below pos, side to move first.
uint64_t Perft(Position& pos, int depth);
