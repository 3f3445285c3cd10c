// The selective search: a principal-variation search with pruning, reductions and
// extensions, chosen by the Selective option in place of the full-width search.
#pragma once

#include <cstdint>

#include "board/position.h"

// Nonzero while the selective search is chosen; the next search reads it.
extern int selectiveSearch;

// Clears the hash table when its entries were written by the other search: the two read
// depths and mate scores differently.
void MatchTableToSearch();

// Forgets what earlier searches taught the move ordering, so that the next search
// depends on nothing before it.
void ResetSelective();

// The depth loop of the selective search, with the limits already in searchMode and
// searchLimit; returns the last score and leaves the chosen move in bestRootMove.
int SelectiveDepthLoop(Position& pos);

// A helper thread's selective search on its copy of the root (index from 1).
void SelectiveHelper(Position& pos, int index);

// Material the side to move wins (negative: loses) by the exchange that move m starts
// on its to-square, both sides capturing with their least valuable piece first.
int StaticExchange(const Position& pos, Move m);

// 1 when making m puts the other side in check.
int GivesCheck(const Position& pos, Move m);
