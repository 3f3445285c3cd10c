// Scaffolding until the evaluation lands.
#include "eval/eval.h"

int8_t knightTable[2][64], bishopTable[2][64], rookTable[2][64], queenTable[2][64],
    pawnTable[2][64], kingTable[2][64], outpostTable[2][64];
Bitboard aheadMask[2][8];
Bitboard minorHomeSquares[2];
int32_t kingDangerCurve[101];

int Evaluate(Position&, int) { return 0; }
int GamePhase(const Position&) { return 0; }
void MirrorPositionTables() {}
void BuildKingDangerCurve() {}
void InitEvalTables() {}
void SetEvalDefaults() {}
void StoreSetting(int index, int32_t value) { EngineSettings[index] = value; }
void PrintEvalHeader(const char*) {}
void PrintEvalScore(const char*, int, int, int) {}
void PrintEvalDanger(const char*, int, int, int) {}
