// The bench: a fixed set of positions, each searched to depth with an emptied table and
// a new game, reports off. The total node count is the bench signature.
#pragma once

#include <cstdint>

#include "board/position.h"

// Returns the total node count; with verbose set prints one line per position.
int64_t RunBench(Position& pos, int depth, int verbose);
