// Transposition table: one always-replace entry of 16 bytes per index.
#pragma once

#include <cstdint>

#include "board/position.h"

// Entry data word:
//
//   bits  0-29  move (0 = none)
//   bits 30-31  bound (BoundUpper, BoundLower, BoundExact)
//   bit     32  sign of the score
//   bits 33-47  magnitude of the score
//   bits 48-63  depth
struct HashEntry {
    uint64_t key;
    uint64_t data;
};

extern HashEntry* hashTable;
extern int64_t hashEntries;

// Resizes the table to megabytes MB keeping what survives; new memory reads as empty.
// Returns 1 on success, 0 when the memory cannot be obtained (the old table stays).
int AllocHash(int64_t megabytes);
void ClearHash();
// 0 miss or not usable, 1 upper-bound hit (score = alpha), 2 lower-bound hit
// (score = beta), 3 exact. The hash move is delivered whenever the key matches.
int ProbeHash(const Position& pos, int depth, int alpha, int beta, int& score, Move& hashMove);
void StoreHash(const Position& pos, int score, int depth, int bound, Move move);
