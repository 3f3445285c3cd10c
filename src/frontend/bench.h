// The bench: a fixed set of positions, each searched to depth with an emptied table and
// a new game, reports off. The total node count is the bench signature.
#pragma once

#include <cstdint>

#include "board/position.h"

inline constexpr unsigned BenchSeed = 20240601;
inline constexpr int BenchDefaultDepth = 6;
inline constexpr int BenchDefaultSelectiveDepth = 14;
inline constexpr int BenchHashMB = 32;
inline constexpr int BenchMaxDepth = 60;

// Returns the total node count; with verbose set prints one line per position. The keys,
// the table and the settings are the caller's (vossik-bench sets them up itself).
int64_t RunBench(Position& pos, int depth, int verbose);
// Set while a bench runs: the input poll reads nothing then.
extern bool benchRunning;

// The bench as a command of the engine ("bench" in UCI, "vossik bench"): the keys of
// BenchSeed, a table of BenchHashMB, one thread, one line and full strength, so that the
// signature is vossik-bench's; then one line per position, "Nodes searched: N" and
// "Nodes/second: N". Everything the engine held (keys, table size, settings) is restored;
// the table is left empty. Returns 0 when the bench table cannot be allocated.
int BenchCommand(int depth, bool selective);
