// The time manager: the budget of a move, the decision after each depth (on a model
// clock, never the real one), the ponderhit's shift.
#include <gtest/gtest.h>

#include "board/tables.h"
#include "search/hash.h"
#include "search/search.h"
#include "search/selective.h"
#include "search/timeman.h"
#include "support/fixture.h"

namespace {

TEST(TimeBudget, FromClockIncrementMovesToGoAndMoveNumber) {
    struct Case {
        int64_t clock, increment, movesToGo;
        int moveNumber;
        int64_t overhead, optimum, maximum;
    } cases[] = {
        {60000, 0, 0, 1, 20, 982, 2946},    // sudden death: 1.66 % of 40 moves' time, 3 optima
        {60000, 0, -3, 1, 20, 982, 2946},   // a movestogo below 1 is sudden death
        {20000, 0, 0, 40, 20, 767, 1378},   // later a larger share, but 7 % of the clock at most
        {300000, 0, 0, 1, 20, 4966, 14898}, // the first reply at 5 minutes: 3 to 15 s
        {10000, 0, 1, 30, 20, 3326, 7485},  // the control next move: a quarter stays
        {10000, 0, 2, 30, 20, 978, 978},    // before it, a tenth of the clock less the overhead
        {20000, 0, 40, 1, 20, 479, 1437},   // 40 moves in 20 s
        {8000, 0, 500, 1, 20, 139, 417},    // a control beyond 50 moves counts as 50
        {2000, 20, 0, 1, 20, 32, 96},       // 2 s + 0.02 s
        {10000, 100, 0, 30, 20, 444, 753},  // 10 s + 0.1 s
        {1000, 5000, 0, 20, 20, 490, 490},  // an increment beyond the clock: half the clock
        {80, 1000, 0, 5, 20, 30, 30},       // a tiny clock keeps the overhead
        {30, 0, 0, 1, 20, 1, 1},            // nothing left beyond the overhead: at once
        {0, 0, 0, 1, 20, 1, 1},             //
        {-500, 0, 0, 1, 20, 1, 1},          // flagged
        {3000, 0, 0, 1, 5000, 1, 1},        // an overhead beyond the clock
        {60000, -50, 0, 1, 0, 996, 2988},   // no overhead; a negative increment is none
    };
    for (const Case& c : cases) {
        const TimeBudget b =
            ClockBudget(c.clock, c.increment, c.movesToGo, c.moveNumber, c.overhead);
        EXPECT_EQ(b.optimum, c.optimum) << c.clock << " " << c.increment << " " << c.movesToGo;
        EXPECT_EQ(b.maximum, c.maximum) << c.clock << " " << c.increment << " " << c.movesToGo;
    }
}

// Whatever the clock: the optimum within the maximum, the maximum within a tenth of the
// clock plus one increment (the last move before a control aside), and within half the
// clock less the overhead (three quarters for that last move).
TEST(TimeBudget, MaximumIsASmallShareOfTheClock) {
    for (int64_t clock : {1, 50, 200, 1000, 5000, 60000, 300000, 7200000})
        for (int64_t increment : {0, 10, 100, 2000, 30000})
            for (int64_t movesToGo : {0, 1, 2, 5, 40, 100})
                for (int moveNumber : {1, 20, 80}) {
                    const int64_t overhead = 20;
                    const TimeBudget b =
                        ClockBudget(clock, increment, movesToGo, moveNumber, overhead);
                    SCOPED_TRACE(testing::Message() << clock << " " << increment << " " << movesToGo
                                                    << " " << moveNumber);
                    EXPECT_GE(b.optimum, 1);
                    EXPECT_LE(b.optimum, b.maximum);
                    // The least budget, 1 ms, is a move at once.
                    const int64_t left = clock - overhead;
                    if (left > 1) {
                        EXPECT_LE(b.maximum, movesToGo == 1 ? left * 3 / 4 : left / 2);
                    }
                    // The overhead is charged on top of the maximum: both within the share.
                    if (movesToGo != 1 && clock >= 1000) {
                        EXPECT_LE(b.maximum + overhead, clock / 10 + increment);
                    }
                    if (movesToGo == 0 && increment == 0) {
                        EXPECT_LE(b.maximum, clock * 7 / 100 + 1);
                    }
                }
}

int64_t fakeMs = 0;
int64_t FakeClock() { return fakeMs; }

struct Depth {
    int64_t endsAt;
    Move best;
    int score;
    bool timeUp; // what DepthTimeUp must answer
};

class DepthDecision : public testing::Test {
  protected:
    void SetUp() override {
        SetClockSource(FakeClock);
        Restart();
        searchLimits = SearchLimits{SearchTime, 3000, -1, 0, 1000, 3000};
        searchMode = SearchTime;
        searchLimit = 3000;
    }
    void TearDown() override {
        SetClockSource(nullptr);
        selectiveSearch = 0;
        searchLimits = SearchLimits{};
        searchMode = SearchNone;
        searchRunning = 0;
    }
    // A new search at 0 ms.
    static void Restart() {
        fakeMs = 0;
        StartSearchClock();
    }
    void Run(const std::vector<Depth>& depths, const char* what) {
        for (size_t i = 0; i < depths.size(); ++i) {
            fakeMs = depths[i].endsAt;
            EXPECT_EQ(DepthTimeUp(depths[i].best, depths[i].score), depths[i].timeUp)
                << what << ", depth " << i + 1 << " ending at " << depths[i].endsAt;
        }
    }
};

// Optimum 1000 ms, maximum 3000 ms.
TEST_F(DepthDecision, FullWidthStartsNoDepthThatWouldOverrun) {
    // 400 ms: the next depth ends at 1600 at the earliest. 800 ms: at 3200, past the
    // maximum, so the search stops before its optimum.
    Run({{100, 1, 0, false}, {400, 1, 0, false}, {800, 1, 0, true}}, "full width");
    Restart();
    // A step of 6 measured: 6 * 600 passes the maximum where the least growth (4) would not.
    Run({{100, 1, 0, false}, {600, 1, 0, true}}, "full width, fast growth");
}

TEST_F(DepthDecision, SelectiveScalesTheOptimumWithStability) {
    selectiveSearch = 1;
    // The selective search takes 80 % of the optimum as its own. The move unchanged six
    // depths: 65 % of that is enough (520 ms), after three to five 80 % (640 ms).
    const std::vector<Depth> settled = {
        {100, 1, 20, false}, {150, 1, 20, false}, {225, 1, 20, false}, {340, 1, 20, false},
        {450, 1, 20, false}, {600, 1, 20, false}, {700, 1, 20, true}};
    Run(settled, "settled");
    Restart();
    // The same, but the score falls two pawns at the last depth: think on.
    std::vector<Depth> falling = settled;
    falling.back().score = -200;
    falling.back().timeUp = false;
    Run(falling, "falling");
    Restart();
    // A least time (a hundredth of the clock) keeps the settled move thinking.
    searchLimits.leastMs = 800;
    std::vector<Depth> least = settled;
    least.back().timeUp = false;
    least.push_back({900, 1, 20, true});
    Run(least, "settled, 800 ms at least");
    searchLimits.leastMs = -1;
    Restart();
    // The best move changes every depth: up to twice the selective optimum (1600 ms).
    Run({{100, 1, 0, false},
         {150, 2, 0, false},
         {225, 1, 0, false},
         {340, 2, 0, false},
         {510, 1, 0, false},
         {765, 2, 0, false},
         {1150, 1, 0, false},
         {1725, 2, 0, true}},
        "changing");
}

TEST(MoveTimeLimits, LeastIsAHundredthOfTheClockWithinTheBudget) {
    SearchLimits limits;
    MoveTimeLimits(-1, true, 300000, 0, 0, 1, limits);
    EXPECT_EQ(limits.leastMs, 3000);
    EXPECT_LT(limits.leastMs, limits.softMs);
    // A tiny clock or a short move time caps it.
    MoveTimeLimits(-1, true, 150, 0, 0, 1, limits);
    EXPECT_LE(limits.leastMs, limits.softMs);
    MoveTimeLimits(500, true, 300000, 0, 0, 1, limits);
    EXPECT_EQ(limits.leastMs, 500);
    MoveTimeLimits(500, false, 0, 0, 0, 1, limits);
    EXPECT_EQ(limits.leastMs, -1);
}

TEST_F(DepthDecision, PonderhitCountsFromTheHit) {
    selectiveSearch = 1;
    const SearchLimits limits = searchLimits;
    searchLimits = SearchLimits{};
    searchLimits.mode = searchMode = SearchInfinite;
    // While pondering nothing stops the depths.
    Run({{2000, 1, 0, false}, {2400, 1, 0, false}}, "pondering");
    fakeMs = 2500;
    searchRunning = 1;
    StartLimitsAtPonderhit(limits);
    EXPECT_EQ(searchRunning.load(), 1);
    // 300 ms after the hit: well inside the optimum, the next depth ends inside 5500.
    Run({{2800, 1, 0, false}, {3700, 1, 0, true}}, "after the ponderhit");
    searchRunning = 1;
    fakeMs = 5499;
    CheckTime();
    EXPECT_EQ(searchRunning.load(), 1);
    fakeMs = 5500;
    CheckTime();
    EXPECT_EQ(searchRunning.load(), 0);
}

// A whole search on a clock that runs with the node count (2000 nodes a millisecond): it
// stops after a completed depth because the next would overrun the maximum, and that
// next depth, searched alone, does overrun it.
const Position* modelPos = nullptr;
int64_t NodeClock() { return modelPos ? int64_t(uint32_t(modelPos->nodeCount)) / 2000 : 0; }
int started = 0, lastDepth = 0;
bool cut = false;

TEST(DepthModel, DepthThatWouldOverrunIsNotStarted) {
    InitForTests();
    struct Case {
        bool selective;
        int64_t maximum;
    } cases[] = {{false, 2000}, {true, 300}, {true, 900}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "selective " << c.selective << " max " << c.maximum);
        selectiveSearch = c.selective;
        Position pos;
        SetFen(pos, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
        modelPos = &pos;
        SetClockSource(NodeClock);
        SearchHooks hooks;
        hooks.depthStarted = [](int) { ++started; };
        hooks.depthDone = [](const Position&, const DepthResult& r) { lastDepth = r.depth; };
        hooks.stopped = [](const Position&, int) { cut = true; };
        started = lastDepth = 0;
        cut = false;
        searchReports = 1;
        ClearHash();
        pos.nodeCount = 0;
        // An optimum far off: only the maximum can end this search.
        Think(pos, {SearchTime, int32_t(c.maximum), -1, 0, 1000000, c.maximum}, hooks);
        const int64_t used = NodeClock();
        EXPECT_FALSE(cut);
        EXPECT_EQ(started, lastDepth);
        EXPECT_GE(lastDepth, 5);
        EXPECT_LT(used, c.maximum);

        const int skipped = lastDepth + 1;
        ClearHash();
        pos.nodeCount = 0;
        Think(pos, {SearchDepth, skipped}, {});
        EXPECT_GT(NodeClock(), c.maximum) << "depth " << skipped << " would have ended in time";
        SetClockSource(nullptr);
        modelPos = nullptr;
    }
    selectiveSearch = 0;
    searchReports = 1;
}

} // namespace
