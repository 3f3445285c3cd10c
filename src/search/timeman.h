// The time manager: a move's optimum and maximum time from the clock, the partner's lag,
// the limits that a ponderhit starts, the hard check of the running search and the
// decision after each depth whether to begin another.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "search/search.h"

// "Move Overhead": what each move is assumed to lose beyond the engine's own time (the
// partner's and the machine's lag), added to the lag measured from the clocks.
inline constexpr int DefaultMoveOverheadMs = 20;
extern int moveOverheadMs;

struct TimeBudget {
    int64_t optimum; // the time a move should take
    int64_t maximum; // never more than this
};
// A move's budget from the side's clock, increment, moves to the control (0 or less: none)
// and the game's move number, every move losing overhead milliseconds.
TimeBudget ClockBudget(int64_t clock, int64_t increment, int64_t movesToGo, int moveNumber,
                       int64_t overhead);
// The overhead of the next move: the option and the measured lag.
int64_t MoveOverheadMs();
// The time limits of a go line into limits.softMs (the optimum) and limits.hardMs: a move
// time (-1 for none) and, when clockGiven, the budget of the side's clock; the earlier hard
// limit applies.
void MoveTimeLimits(int64_t moveTime, bool clockGiven, int64_t clock, int64_t increment,
                    int64_t movesToGo, int moveNumber, SearchLimits& limits);

// The engine's own thinking starts now: at the go line, or at the ponderhit.
void ThinkingStarts();
// Before a search on the side's own clock: the partner's lag from what that clock
// charged for the side's last move.
void MeasureLag(int side, int64_t clockMs);
// After the search: the side's clock as the go line gave it, for the next MeasureLag;
// side -1 when the go line gave no clock of the side to move.
void RecordClockMove(int side, int64_t clockMs, int64_t incrementMs);

// A search starts: searchStartTime is now, and no depth has been timed yet.
void StartSearchClock();
// A ponderhit: the running search takes limits, counted from now.
void StartLimitsAtPonderhit(const SearchLimits& limits);
// Once per poll: the search stops at the move time or the hard limit.
void CheckTime();
// After a completed depth with its best move and score: true when no new depth should
// start, because the optimum (in the selective search scaled by how settled the move and
// the score are) has passed or the next depth would not end inside the maximum.
bool DepthTimeUp(Move best, int score);
// A new depth is expected to end at least this many times (in percent) as late as the
// last one ended: the full-width search grows far faster with depth than the selective.
inline constexpr int DepthGrowthFloorFullWidth = 400;
inline constexpr int DepthGrowthFloorSelective = 150;
// The selective search's share of the optimum, in percent: its depths come fast and each
// adds less, and the time kept pays later in the game.
inline constexpr int SelectiveOptimumPercent = 80;

// The clock all times are read from; tests may model one (restore with nullptr).
void SetClockSource(int64_t (*source)());
