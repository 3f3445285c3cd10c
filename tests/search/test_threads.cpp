// Several threads: the table under concurrent stores and probes, searches with helper
// threads, and helpers that cannot be started.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "frontend/frontend.h"
#include "movegen/generate.h"
#include "search/hash.h"
#include "search/search.h"
#include "search/threads.h"
#include "support/fixture.h"

namespace {

bool IsLegal(Position& pos, Move m) {
    const std::vector<Move> legal = LegalMoves(pos);
    return std::find(legal.begin(), legal.end(), m) != legal.end();
}

// Writer w stores its own score, depth and move under its own key; all keys share one
// index. A probe that matches a key must see that key's fields, never a mix of two stores.
TEST(HashThreads, ConcurrentStoresNeverMixTwoEntries) {
    ASSERT_EQ(AllocHash(8), 1);
    ClearHash();
    constexpr int Writers = 4, Rounds = 300000;
    const uint64_t index = 12345;
    auto keyOf = [&](int w) { return uint64_t(w + 1) << 40 | index; };
    auto moveOf = [](int w) { return MakeMove(Knight, G1, w + 1, MoveNormal); };
    std::atomic<int> mixed = 0, hits = 0, ready = 0;
    std::vector<std::thread> threads;
    for (int w = 0; w < Writers; ++w) {
        threads.emplace_back([&, w] {
            Position own{}, other{};
            own.hashKey = keyOf(w);
            // All start together; each probes the others' keys before its own store, so a
            // thread that has just been switched in meets the entry its predecessor left.
            ready += 1;
            while (ready < Writers) std::this_thread::yield();
            for (int r = 0; r < Rounds; ++r) {
                for (int o = 0; o < Writers; ++o) {
                    if (o == w) continue;
                    other.hashKey = keyOf(o);
                    int score = 0;
                    Move move = 0;
                    const int hit = ProbeHash(other, 0, -MateScore, MateScore, score, move);
                    if (hit == 0 && move == 0) continue;
                    hits += 1;
                    if (hit != BoundExact || score != 100 + o || move != moveOf(o)) mixed += 1;
                }
                StoreHash(own, 100 + w, 10 + w, BoundExact, moveOf(w));
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(mixed, 0);
    EXPECT_GT(hits, 0); // the probes did meet the other writers' entries
}

// The main thread always replaces; a helper keeps a deeper entry of another position.
TEST(HashThreads, HelperStoresKeepDeeperEntriesOfOtherPositions) {
    ASSERT_EQ(AllocHash(8), 1);
    ClearHash();
    Position a{}, b{};
    a.hashKey = 77;
    b.hashKey = 77 + uint64_t(hashEntries); // the same index
    auto exact = [](const Position& p) {
        int score = 0;
        Move move = 0;
        return ProbeHash(p, 0, 0, 0, score, move) == BoundExact ? score : 0;
    };
    struct Step {
        bool helper;
        const Position* at;
        int score, depth;
        const Position* holder; // whose entry the slot holds afterwards
        int held;
    } steps[] = {
        {false, &a, 50, 6, &a, 50}, {true, &b, 60, 2, &a, 50},  {true, &b, 61, 6, &b, 61},
        {false, &a, 70, 1, &a, 70}, {true, &a, 71, 0, &a, 71},  {true, &b, 80, 9, &b, 80},
        {true, &b, 81, 0, &b, 81},  {false, &a, 90, 0, &a, 90},
    };
    for (const Step& step : steps) {
        std::thread([&] {
            searchHelper = step.helper;
            StoreHash(*step.at, step.score, step.depth, BoundExact, 0);
        }).join();
        EXPECT_EQ(exact(*step.holder), step.held) << step.score;
    }
}

class ThreadsTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(AllocHash(8), 1);
        ClearHash();
        pos = std::make_unique<Position>();
        NewGame(*pos);
        uciMode = 0;
        searchReports = 0;
        pollCounter = 0;
        searchThreads = 4;
    }
    void TearDown() override {
        searchThreads = 1;
        searchReports = 1;
        createThread = pthread_create;
    }
    Position& Load(const std::string& fen) {
        NewGame(*pos);
        SetFen(*pos, fen);
        return *pos;
    }
    std::unique_ptr<Position> pos;
};

TEST_F(ThreadsTest, SearchesEndWithLegalMovesAndStoppedHelpers) {
    struct Case {
        const char* fen;
        int mode;
        int32_t limit;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", SearchDepth, 5},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", SearchDepth, 4},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", SearchTime, 150},
        {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", SearchNodes, 30000},
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", SearchDepth, 6}, // mate in one
    };
    for (const Case& c : cases) {
        Position& p = Load(c.fen);
        Think(p, {c.mode, c.limit});
        EXPECT_FALSE(HelpersRunning()) << c.fen;
        EXPECT_TRUE(IsLegal(p, Move(p.bestRootMove))) << c.fen;
        EXPECT_GE(NodesAllThreads(p), int64_t(p.nodeCount)) << c.fen;
        // The main thread's own limits work as with one thread.
        if (c.mode == SearchNodes) { // a quiescence node in check still enters one child
            EXPECT_GE(p.nodeCount, c.limit);
            EXPECT_LE(p.nodeCount, c.limit + 1);
        }
        if (c.mode == SearchDepth) { EXPECT_EQ(searchRunning.load(), 1) << c.fen; }
    }
    Position& p = Load(cases[0].fen);
    Think(p, {SearchDepth, 6});
    EXPECT_GT(NodesAllThreads(p), int64_t(p.nodeCount)); // the helpers' nodes count too
}

TEST_F(ThreadsTest, MateFoundWithHelpersAsWithOne) {
    for (int threads : {1, 3}) {
        searchThreads = threads;
        ClearHash();
        Position& p = Load("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1");
        const int score = Think(p, {SearchDepth, 8});
        EXPECT_EQ(score, MateScore - 2) << threads;
        EXPECT_EQ(p.gameState, WhiteMated) << threads;
        EXPECT_EQ(Move(p.bestRootMove), MakeMove(Rook, D1, D8, MoveNormal)) << threads;
    }
}

// Lets the first `allowed` creations through and refuses the rest.
std::atomic<int> creationsAllowed = 0;
int LimitedCreate(pthread_t* t, const pthread_attr_t* a, void* (*f)(void*), void* arg) {
    if (creationsAllowed-- <= 0) return EAGAIN;
    return pthread_create(t, a, f, arg);
}

TEST_F(ThreadsTest, HelpersThatCannotStartLeaveTheOthersSearching) {
    createThread = LimitedCreate;
    struct Case {
        int allowed;
        const char* report;
    } cases[] = {
        {1, "Error in threads(NN): only 2 of 4 threads could be started"},
        {0, "Error in threads(NN): only 1 of 4 threads could be started"},
        {3, ""},
    };
    for (const Case& c : cases) {
        creationsAllowed = c.allowed;
        Position& p = Load("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
        BeginCapture();
        Think(p, {SearchDepth, 4});
        std::string out = EndCapture();
        const size_t at = out.find("threads(");
        if (at != std::string::npos) out.replace(at + 8, out.find(')', at) - at - 8, "NN");
        EXPECT_EQ(out, c.report) << c.allowed;
        EXPECT_TRUE(IsLegal(p, Move(p.bestRootMove))) << c.allowed;
        EXPECT_FALSE(HelpersRunning());
    }
}

} // namespace
