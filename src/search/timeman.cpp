// The time manager. The limits count from searchStartTime, which the search sets when it
// starts; a ponderhit shifts them by the time already spent on the partner's clock.
#include "search/timeman.h"

#include <chrono>
#include <cmath>

#include "search/selective.h"

int64_t searchStartTime = 0;
int moveOverheadMs = DefaultMoveOverheadMs;

// What the partner charges for a move beyond the engine's own think time (its lag), as
// measured from one clock of the side to the next.
static int64_t moveLagMs = 0;
static struct {
    int side = -1;
    int64_t clock = 0, increment = 0, used = 0;
} lastClockMove;
// When the engine began to think on the partner's clock: the go line, or the ponderhit.
static int64_t thinkStart = 0;
// The time spent before a ponderhit, by which the limits were shifted.
static int64_t limitShift = 0;

// The completed depths of the running search: when the last three ended, and how
// settled its best move and score are.
static struct {
    int64_t ends[3];
    int count;
    Move best;
    int stable;      // depths in a row that kept the best move
    int instability; // 100 for each change of the best move, halved each depth
    int scores[4];   // the last scores, newest first
} timed;

static int64_t SteadyClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

static int64_t (*clockSource)() = SteadyClockMs;

void SetClockSource(int64_t (*source)()) { clockSource = source ? source : SteadyClockMs; }

int64_t ClockMs() { return clockSource(); }

static int32_t ClampToInt32(int64_t value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return int32_t(value);
}

static int64_t Min64(int64_t a, int64_t b) { return a < b ? a : b; }
static int64_t Max64(int64_t a, int64_t b) { return a > b ? a : b; }

// Sudden death plans for this many moves more. The optimum is a share of the time they
// have (the clock, their increments, less their overheads) that grows with the game, as
// fewer moves remain; the maximum is a few optima but never more than a small share of
// what is left, so one long move cannot ruin the rest of the game.
TimeBudget ClockBudget(int64_t clock, int64_t increment, int64_t movesToGo, int moveNumber,
                       int64_t overhead) {
    if (increment < 0) increment = 0;
    if (overhead < 0) overhead = 0;
    const int64_t left = clock - overhead;
    if (left < 2) return {1, 1};
    TimeBudget budget;
    if (movesToGo == 1) {
        // The last move before the control: what it leaves comes back with the new period,
        // but the margin stays.
        budget = {left / 3, left * 3 / 4};
    } else {
        const bool control = movesToGo > 1;
        const int64_t horizon = control ? Min64(movesToGo, 50) : 40;
        const int64_t pool = Max64(1, clock + increment * (horizon - 1) - overhead * (horizon + 1));
        const int64_t moves = moveNumber < 1 ? 1 : moveNumber > 50 ? 50 : moveNumber;
        budget.optimum = control ? pool / horizon : pool * (160 + 6 * moves) / 10000;
        // The overhead comes off the share too: the stop and the GUI's lag land on top of
        // the maximum, and the move must stay within its share all the same.
        const int64_t share = (control ? left / 10 : left * 7 / 100) + increment * 3 / 4 - overhead;
        budget.maximum = Min64(Min64(budget.optimum * 3, share), left / 2);
    }
    budget.maximum = Max64(1, budget.maximum);
    budget.optimum = Max64(1, Min64(budget.optimum, budget.maximum));
    return budget;
}

int64_t MoveOverheadMs() { return moveOverheadMs + moveLagMs; }

void MoveTimeLimits(int64_t moveTime, bool clockGiven, int64_t clock, int64_t increment,
                    int64_t movesToGo, int moveNumber, SearchLimits& limits) {
    // A time of zero or less ends the search at the first poll.
    int64_t hard = moveTime, soft = -1, least = -1;
    if (clockGiven) {
        const TimeBudget budget =
            ClockBudget(clock, increment, movesToGo, moveNumber, MoveOverheadMs());
        soft = budget.optimum;
        if (hard < 0 || budget.maximum < hard) hard = budget.maximum;
        // A settled move in the selective search still takes a hundredth of the clock:
        // early in a long game its share of the optimum is too small to be worth saving.
        least = Min64(clock / 100, Min64(soft, hard));
    }
    limits.softMs = soft;
    limits.hardMs = hard;
    limits.leastMs = least;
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

void StartSearchClock() {
    searchStartTime = ClockMs();
    limitShift = 0;
    timed = {};
}

// When the depth after the last completed one should end, in milliseconds from the
// search's start: as many times later than the last as the last steps were (the mean of
// two, as odd and even depths differ and one step may be a loaded machine's), and no
// sooner than the search's growth allows.
static int64_t NextDepthEnd() {
    double steps = 1;
    int n = 0;
    for (int i = 0; i < 2 && i + 1 < timed.count; ++i)
        if (timed.ends[i + 1] >= 5) {
            steps *= double(timed.ends[i]) / double(timed.ends[i + 1]);
            ++n;
        }
    int64_t growth = selectiveSearch ? DepthGrowthFloorSelective : DepthGrowthFloorFullWidth;
    if (n > 0) growth = Max64(growth, Min64(int64_t(100 * std::pow(steps, 1.0 / n)), 2000));
    return timed.ends[0] * growth / 100;
}

void StartLimitsAtPonderhit(const SearchLimits& limits) {
    ThinkingStarts();
    // The limits count from now, the search's clock from the go line.
    const int64_t elapsed = thinkStart - searchStartTime;
    limitShift = elapsed;
    searchLimits = limits;
    if (searchLimits.softMs >= 0) searchLimits.softMs += elapsed;
    if (searchLimits.leastMs >= 0) searchLimits.leastMs += elapsed;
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

// In percent: a settled best move lets the search stop early, a changing one or a falling
// score makes it think longer (a rising score changes nothing).
static int64_t StabilityScale(int score) {
    const int moveScale = timed.stable >= 6 ? 65
                          : timed.stable >= 3
                              ? 80
                              : 100 + (timed.instability < 100 ? timed.instability : 100);
    int before = 0, n = 0;
    for (; n < 3 && n < timed.count - 1; ++n) before += timed.scores[n + 1];
    int64_t scoreScale = 100;
    if (n > 0) {
        // Mate scores would swamp the rest: a fall counts up to four pawns.
        int fall = before / n - score;
        fall = fall < -400 ? -400 : fall > 400 ? 400 : fall;
        scoreScale = 100 + fall / 2;
        scoreScale = scoreScale < 100 ? 100 : scoreScale > 150 ? 150 : scoreScale;
    }
    return moveScale * scoreScale / 100;
}

bool DepthTimeUp(Move best, int score) {
    const int64_t now = ClockMs() - searchStartTime;
    const bool changed = timed.count > 0 && best != timed.best;
    timed.instability = timed.instability / 2 + (changed ? 100 : 0);
    timed.stable = changed || timed.count == 0 ? 0 : timed.stable + 1;
    timed.best = best;
    timed.ends[2] = timed.ends[1];
    timed.ends[1] = timed.ends[0];
    timed.ends[0] = now;
    timed.scores[3] = timed.scores[2];
    timed.scores[2] = timed.scores[1];
    timed.scores[1] = timed.scores[0];
    timed.scores[0] = score;
    timed.count += 1;

    // Without a clock (a move time, a ponder search) the depths run until the poll stops them.
    if (searchLimits.softMs < 0) return false;
    const int64_t maximum = searchLimits.hardMs - limitShift;
    int64_t optimum = searchLimits.softMs - limitShift;
    if (selectiveSearch)
        optimum =
            Max64(Min64(optimum * StabilityScale(score) * SelectiveOptimumPercent / 10000, maximum),
                  searchLimits.leastMs - limitShift);
    if (now >= limitShift + optimum) return true;
    return NextDepthEnd() > searchLimits.hardMs;
}
