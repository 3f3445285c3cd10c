// Static evaluation and its printed report.
#pragma once

#include <cstdint>

#include "board/position.h"

// Score in centipawns from the view of the side NOT to move. With report set every
// term prints its row; the result is the same either way.
int Evaluate(Position& pos, int report);
int GamePhase(const Position& pos);

// Tables of the evaluation, built by InitTables.
void MirrorPositionTables();
void BuildKingDangerCurve();
void InitEvalTables();  // aheadMask, minorHomeSquares and the other fixed patterns
void SetEvalDefaults(); // EngineSettings rows 0-55

// Forgets the pawn facts kept between evaluations; every change of a table or setting
// they depend on calls it.
void ClearPawnCache();

// Stores a setting and keeps what depends on it current (the king-danger curve).
void StoreSetting(int index, int32_t value);

void PrintEvalHeader(const char* title);
void PrintEvalScore(const char* label, int square, int colour, int value);
void PrintEvalDanger(const char* label, int wing, int colour, int points);

// First EngineSettings index of each parameter row. The three danger rows are in
// danger points, the others in centipawns indexed by relative rank.
enum EvalRow : int {
    RowOpenLineDanger = 0,     // by pawnless files on the wing, 0-3
    RowHalfOpenLineDanger = 4, // by files with only enemy pawns, 0-3
    RowSidePawnDanger = 8,     // by advance points of the wing pawns, 0-6
    RowPassedPawnBonus = 16,
    RowBlockedPassedPawnBonus = 24,
    RowKingSupportBonus = 32,
    RowCoveredPawnBonus = 40,
    RowTwinPawnBonus = 48
};

extern int8_t knightTable[2][64];
extern int8_t bishopTable[2][64];
extern int8_t rookTable[2][64];
extern int8_t queenTable[2][64];
extern int8_t pawnTable[2][64];
extern int8_t kingTable[2][64];
extern int8_t outpostTable[2][64];
extern Bitboard aheadMask[2][8]; // [colour][relative rank]: the ranks in front of it
extern Bitboard minorHomeSquares[2];
extern int32_t kingDangerCurve[101];

enum Wing : int { QueenSide = 0, KingSide = 1 };
