// The time manager: a move's budget from the clock, the partner's lag, the limits that
// a ponderhit starts, and the soft and hard checks of the running search.
#pragma once

#include <cstdint>

#include "search/search.h"

// A clock search leaves this much of the clock unused for the partner's overhead.
inline constexpr int64_t ClockSafetyMs = 50;

// The soft and hard budgets of one move from the side's clock, increment and moves to the
// control.
void ClockBudget(int64_t clock, int64_t increment, int64_t movesToGo, int64_t& soft, int64_t& hard);
// The time limits of a go line into limits.softMs and limits.hardMs: a move time
// (-1 for none) and, when clockGiven, the budget of the side's clock; the earlier hard
// limit applies.
void MoveTimeLimits(int64_t moveTime, bool clockGiven, int64_t clock, int64_t increment,
                    int64_t movesToGo, SearchLimits& limits);

// The engine's own thinking starts now: at the go line, or at the ponderhit.
void ThinkingStarts();
// Before a search on the side's own clock: the partner's lag from what that clock
// charged for the side's last move.
void MeasureLag(int side, int64_t clockMs);
// After the search: the side's clock as the go line gave it, for the next MeasureLag;
// side -1 when the go line gave no clock of the side to move.
void RecordClockMove(int side, int64_t clockMs, int64_t incrementMs);

// A ponderhit: the running search takes limits, counted from now.
void StartLimitsAtPonderhit(const SearchLimits& limits);
// Once per poll: the search stops at the move time or the hard limit.
void CheckTime();
// After a completed depth: past the soft limit no new depth starts.
bool SoftTimeUp();
