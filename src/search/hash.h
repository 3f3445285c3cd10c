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
//
// The first word holds the key XOR the data word. Threads store and probe the table
// without a lock, each word read and written whole: an entry mixed from two stores then
// yields a key that matches neither position, and the probe treats it as a miss.
struct HashEntry {
    uint64_t check; // key ^ data
    uint64_t data;
};
// The key a probe compares with the position's.
inline uint64_t EntryKey(const HashEntry& entry) { return entry.check ^ entry.data; }

extern HashEntry* hashTable;
extern int64_t hashEntries;
// hashEntries - 1 when hashEntries is a power of two, else 0.
extern uint64_t hashIndexMask;

// The index is the key modulo the entry count; for a power of two the mask gives the
// same index without a division.
inline uint64_t HashIndex(uint64_t key) {
    return hashIndexMask ? key & hashIndexMask : key % uint64_t(hashEntries);
}
// Starts loading the entry of a position that is about to be probed.
inline void PrefetchHash(uint64_t key) { __builtin_prefetch(&hashTable[HashIndex(key)]); }

// Resizes the table to megabytes MB keeping what survives; new memory reads as empty.
// Returns 1 on success, 0 when the memory cannot be obtained (the old table stays).
int AllocHash(int64_t megabytes);
void ClearHash();
// The entry at index holds something (a sample of these gives the table's fill).
bool HashEntryUsed(int64_t index);
// Permille of the table's entries in use, from a sample of its first entries.
int HashFull();
// 0 miss or not usable, 1 upper-bound hit (score = alpha), 2 lower-bound hit
// (score = beta), 3 exact. The hash move is delivered whenever the key matches.
int ProbeHash(const Position& pos, int depth, int alpha, int beta, int& score, Move& hashMove);
void StoreHash(const Position& pos, int score, int depth, int bound, Move move);

// The selective search's entries, in the same table: a pair of slots per index and a
// generation per search (the layout is drawn in hash.cpp). Probe: 1 when the position
// has an entry, with its score (mate distances counted from this node at ply), depth,
// bound and move.
int ProbeSelective(const Position& pos, int ply, int& score, int& depth, int& bound, Move& move);
void StoreSelective(const Position& pos, int ply, int score, int depth, int bound, Move move);
// A new selective search: its entries outrank those of the searches before.
void NextSelectiveGeneration();
// Back to the first generation, as after start-up.
void ResetSelectiveGeneration();
