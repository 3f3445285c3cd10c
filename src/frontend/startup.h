// The start-up order of the whole engine.
#pragma once

#include "board/position.h"

// Builds every table, prepares standard input, allocates the hash table, draws the
// keys and sets up a new game. Runs once.
void InitTables(Position& pos);
// The tables without the hash table, the keys and the input preparation: for tools
// and tests that seed the keys themselves.
void InitStaticTables();
