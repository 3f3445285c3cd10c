// Move machinery speed: whole perft trees, make/unmake pairs, list generation, the attack
// and legality tests and the move placement, in the start position and a busy middlegame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "board/tables.h"
#include "frontend/frontend.h"
#include "frontend/startup.h"
#include "movegen/generate.h"
#include "movegen/order.h"

namespace {

const char* const fens[2] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
};

std::unique_ptr<Position> Setup(int which) {
    static bool tablesBuilt = false;
    if (!tablesBuilt) {
        std::srand(1);
        InitStaticTables();
        InitHashKeys();
        tablesBuilt = true;
    }
    auto pos = std::make_unique<Position>();
    NewGame(*pos);
    char text[128];
    std::strcpy(text, fens[which]);
    char* rest = nullptr;
    if (!ParseFen(*pos, text, &rest)) std::abort();
    return pos;
}

// Arguments: position, depth. Items are leaves.
void BM_Perft(benchmark::State& state) {
    auto pos = Setup(int(state.range(0)));
    uint64_t leaves = 0;
    for (auto _ : state) leaves += Perft(*pos, int(state.range(1)));
    state.SetItemsProcessed(int64_t(leaves));
}
BENCHMARK(BM_Perft)->Args({0, 4})->Args({1, 3})->Unit(benchmark::kMillisecond);

// One make and unmake of every move of the list; items are pairs.
void BM_MakeUnmake(benchmark::State& state) {
    auto pos = Setup(int(state.range(0)));
    Move list[MaxMoves];
    const int n = GenerateN(*pos, list, GenerateAP(*pos, list, 0));
    UndoRecord undo;
    for (auto _ : state)
        for (int i = 0; i < n; ++i) {
            DoMove(*pos, list[i], undo);
            UndoMove(*pos, undo);
        }
    benchmark::DoNotOptimize(pos->hashKey);
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_MakeUnmake)->Arg(0)->Arg(1);

// Both generators; items are moves.
void BM_Generate(benchmark::State& state) {
    auto pos = Setup(int(state.range(0)));
    Move list[MaxMoves];
    int n = 0;
    for (auto _ : state) {
        n = GenerateN(*pos, list, GenerateAP(*pos, list, 0));
        benchmark::DoNotOptimize(list[0]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_Generate)->Arg(0)->Arg(1);

// The attack test on all 64 squares; items are tests.
void BM_IsAttacked(benchmark::State& state) {
    auto pos = Setup(int(state.range(0)));
    for (auto _ : state) {
        int attacked = 0;
        for (int s = 0; s < 64; ++s) attacked += IsAttacked(*pos, s);
        benchmark::DoNotOptimize(attacked);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 64);
}
BENCHMARK(BM_IsAttacked)->Arg(0)->Arg(1);

// The node's legality guard, then every move made, judged and unmade; items are moves.
// Against BM_MakeUnmake this is what the legality test costs.
void BM_GuardedLegality(benchmark::State& state) {
    auto pos = Setup(int(state.range(0)));
    Move list[MaxMoves];
    const int n = GenerateN(*pos, list, GenerateAP(*pos, list, 0));
    UndoRecord undo;
    for (auto _ : state) {
        const LegalityGuard guard =
            PrepareLegality(*pos, IsAttacked(*pos, pos->kingSquare[pos->sideToMove]));
        int legal = 0;
        for (int i = 0; i < n; ++i) {
            DoMove(*pos, list[i], undo);
            legal += MadeMoveIsLegal(*pos, list[i], guard);
            UndoMove(*pos, undo);
        }
        benchmark::DoNotOptimize(legal);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_GuardedLegality)->Arg(0)->Arg(1);

// Keys as the search gives them (captures, a killer, the hash move last), the first three
// moves placed; items are lists.
void BM_PlaceFirstMoves(benchmark::State& state) {
    auto pos = Setup(int(state.range(0)));
    Move generated[MaxMoves];
    const int n = GenerateN(*pos, generated, GenerateAP(*pos, generated, 0));
    for (auto _ : state) {
        Move moves[MaxMoves];
        int keys[MaxMoves];
        for (int i = 0; i < n; ++i) {
            moves[i] = generated[i];
            keys[i] = 10 * MoveCaptured(generated[i]);
        }
        keys[n / 2] = 200;
        keys[n - 1] = 300;
        MoveOrder order;
        StartOrder(moves, keys, n, order);
        PlaceMoves(moves, keys, n, 2, order);
        benchmark::DoNotOptimize(order.placed);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_PlaceFirstMoves)->Arg(0)->Arg(1);

} // namespace
