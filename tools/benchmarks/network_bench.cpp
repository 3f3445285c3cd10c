// The network's accumulator: an update from the parent's entry after one move against a
// full refresh of the same positions, and the output layer, each in the vector code and
// in the plain loops. Positions come from random legal play from the start position.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "board/tables.h"
#include "eval/network.h"
#include "frontend/startup.h"
#include "movegen/generate.h"

namespace {

constexpr int PairCount = 256; // a Position carries its game history: keep the copies few

struct Pair {
    Position* child;
    Accumulator parent;
};

std::vector<Pair>& Pairs() {
    static std::vector<Pair> pairs;
    if (!pairs.empty()) return pairs;
    std::srand(1);
    InitStaticTables();
    InitHashKeys();
    std::mt19937 rng(7);
    static std::vector<Position> children(PairCount);
    Position pos;
    while (int(pairs.size()) < PairCount) {
        NewGame(pos);
        const int plies = 4 + int(rng() % 60);
        for (int ply = 0; ply <= plies && int(pairs.size()) < PairCount; ++ply) {
            Move list[MaxMoves], legal[MaxMoves];
            const int count = GenerateN(pos, list, GenerateAP(pos, list, 0));
            int n = 0;
            for (int i = 0; i < count; ++i)
                if (MoveKindOf(list[i]) != MoveKingCapture && MoveIsLegal(pos, list[i]))
                    legal[n++] = list[i];
            if (!n) break;
            Pair p{};
            NetworkRefresh(pos, p.parent);
            UndoRecord undo;
            DoMove(pos, legal[rng() % n], undo);
            SwitchSides(pos);
            if (ply >= 4) {
                children[pairs.size()] = pos;
                p.child = &children[pairs.size()];
                pairs.push_back(p);
            }
        }
    }
    return pairs;
}

void Update(benchmark::State& state) {
    networkPlain = int(state.range(0));
    auto& pairs = Pairs();
    Accumulator out;
    for (auto _ : state)
        for (const Pair& p : pairs) {
            NetworkUpdate(*p.child, p.parent, out);
            benchmark::DoNotOptimize(out.values[0][0]);
        }
    state.SetItemsProcessed(state.iterations() * int64_t(pairs.size()));
    networkPlain = 0;
}

void Refresh(benchmark::State& state) {
    networkPlain = int(state.range(0));
    auto& pairs = Pairs();
    Accumulator out;
    for (auto _ : state)
        for (const Pair& p : pairs) {
            NetworkRefresh(*p.child, out);
            benchmark::DoNotOptimize(out.values[0][0]);
        }
    state.SetItemsProcessed(state.iterations() * int64_t(pairs.size()));
    networkPlain = 0;
}

void Output(benchmark::State& state) {
    networkPlain = int(state.range(0));
    auto& pairs = Pairs();
    int sum = 0;
    for (auto _ : state)
        for (const Pair& p : pairs) sum += NetworkOutput(p.parent, White);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * int64_t(pairs.size()));
    networkPlain = 0;
}

} // namespace

// Argument 0: the vector code; 1: the plain loops.
BENCHMARK(Update)->Name("NetworkUpdate")->Arg(0)->Arg(1);
BENCHMARK(Refresh)->Name("NetworkRefresh")->Arg(0)->Arg(1);
BENCHMARK(Output)->Name("NetworkOutput")->Arg(0)->Arg(1);
