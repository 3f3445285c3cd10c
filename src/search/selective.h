// The selective search: a principal-variation search with pruning, reductions and
// extensions, chosen by the Selective option in place of the full-width search.
#pragma once

#include <cstdint>

#include "board/position.h"

// Nonzero while the selective search is chosen; the next search reads it.
extern int selectiveSearch;
// The kind of the running search, set before its helper threads start: they search the same.
extern int selectiveRunning;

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

// The selective search's table entry for the current position: 1 when there is one,
// with its score (mate distances counted from this node at ply), depth, bound and move.
int ProbeSelective(const Position& pos, int ply, int& score, int& depth, int& bound, Move& move);
void StoreSelective(const Position& pos, int ply, int score, int depth, int bound, Move move);
