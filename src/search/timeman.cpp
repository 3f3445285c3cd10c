// The time manager. The limits count from searchStartTime, which the search sets when it
// starts; a ponderhit shifts them by the time already spent on the partner's clock.
#include "search/timeman.h"

#include <chrono>

int64_t searchStartTime = 0;

// What the partner charges for a move beyond the engine's own think time (its lag), as
// measured from one clock of the side to the next.
static int64_t moveLagMs = 0;
static struct {
    int side = -1;
    int64_t clock = 0, increment = 0, used = 0;
} lastClockMove;
// When the engine began to think on the partner's clock: the go line, or the ponderhit.
static int64_t thinkStart = 0;

int64_t ClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

static int32_t ClampToInt32(int64_t value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return int32_t(value);
}

// The hard budget keeps a safety margin (at least ClockSafetyMs, more with lag) off the
// clock; the last move before a control may use most of the rest.
void ClockBudget(int64_t clock, int64_t increment, int64_t movesToGo, int64_t& soft,
                 int64_t& hard) {
    const int64_t margin = ClockSafetyMs + moveLagMs;
    const int64_t left = clock - margin;
    if (left < 1) {
        soft = hard = 1;
        return;
    }
    if (movesToGo == 1) {
        // A tenth stays for what the poll interval and a loaded machine add to the search.
        soft = hard = left - left / 10;
        return;
    }
    // Without a control the clock must last this many moves more; the increment comes back.
    const int64_t moves = movesToGo > 0 ? (movesToGo < 50 ? movesToGo : 50) : 25;
    const int64_t target = left / moves + (increment > 0 ? increment * 3 / 4 : 0);
    hard = target * 4 < left / 2 ? target * 4 : left / 2;
    soft = target < hard ? target : hard;
    if (hard < 1) soft = hard = 1;
}

void MoveTimeLimits(int64_t moveTime, bool clockGiven, int64_t clock, int64_t increment,
                    int64_t movesToGo, SearchLimits& limits) {
    // A time of zero or less ends the search at the first poll.
    int64_t hard = moveTime, soft = -1;
    if (clockGiven) {
        int64_t clockHard;
        ClockBudget(clock, increment, movesToGo, soft, clockHard);
        if (hard < 0 || clockHard < hard) hard = clockHard;
    }
    // A new depth takes longer than all before it: past half the budget it would not end.
    limits.softMs = soft >= 0 ? soft / 2 : -1;
    limits.hardMs = hard;
}

void ThinkingStarts() { thinkStart = ClockMs(); }

void MeasureLag(int side, int64_t clockMs) {
    if (lastClockMove.side != side) return;
    const int64_t charged = lastClockMove.clock + lastClockMove.increment - clockMs;
    const int64_t lag = charged - lastClockMove.used;
    // A new game or a new period gives the clock time back: nothing to learn then.
    if (charged < 0 || lag < 0 || lag > 1000) return;
    moveLagMs = lag > moveLagMs ? lag : (3 * moveLagMs + lag) / 4;
}

void RecordClockMove(int side, int64_t clockMs, int64_t incrementMs) {
    if (side >= 0)
        lastClockMove = {side, clockMs, incrementMs, ClockMs() - thinkStart};
    else
        lastClockMove.side = -1;
}

void StartLimitsAtPonderhit(const SearchLimits& limits) {
    ThinkingStarts();
    // The limits count from now, the search's clock from the go line.
    const int64_t elapsed = thinkStart - searchStartTime;
    searchLimits = limits;
    if (searchLimits.softMs >= 0) searchLimits.softMs += elapsed;
    if (searchLimits.hardMs >= 0) searchLimits.hardMs += elapsed;
    searchLimit =
        limits.mode == SearchTime ? ClampToInt32(int64_t(limits.limit) + elapsed) : limits.limit;
    searchMode = limits.mode;
}

void CheckTime() {
    const int64_t elapsed = ClockMs() - searchStartTime;
    if (searchMode == SearchTime && elapsed >= searchLimit) searchRunning = 0;
    if (searchLimits.hardMs >= 0 && elapsed >= searchLimits.hardMs) searchRunning = 0;
}

bool SoftTimeUp() {
    return searchLimits.softMs >= 0 && ClockMs() - searchStartTime >= searchLimits.softMs;
}
