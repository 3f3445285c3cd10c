// Win, draw and loss chances of a score, for UCI_ShowWDL.
#pragma once

#include "board/position.h"

// Per mille for the side to move of pos, summing to 1000, of a score in centipawns from
// its side; a mate score gives 1000 0 0 or 0 0 1000.
void WinDrawLoss(const Position& pos, int score, int& win, int& draw, int& loss);
