// Evaluations per second over a few thousand varied positions. The positions come from
// random legal play from the start position (game-like random placements when the
// build has no move generator); a full set-up of the same positions runs
// beside it as a yardstick.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <random>
#include <vector>

#include "board/tables.h"
#include "eval/eval.h"
#include "frontend/startup.h"
#include "movegen/generate.h"

namespace {

// What a position needs to be rebuilt; a whole Position carries the game history.
struct Snapshot {
    int8_t board[64];
    int8_t sideToMove;
    int8_t alreadyMoved[2];
    int32_t gamePly;
};

constexpr int SnapshotCount = 4096;
constexpr int BatchSize = 256;

void InitOnce() {
    static bool done = false;
    if (done) return;
    std::srand(1);
    InitStaticTables();
    InitHashKeys();
    done = true;
}

Snapshot Take(const Position& pos) {
    Snapshot s;
    std::memcpy(s.board, pos.board, sizeof s.board);
    s.sideToMove = pos.sideToMove;
    s.alreadyMoved[0] = pos.alreadyMoved[0];
    s.alreadyMoved[1] = pos.alreadyMoved[1];
    s.gamePly = pos.gamePly;
    return s;
}

void Restore(const Snapshot& s, Position& pos) {
    std::memcpy(pos.board, s.board, sizeof s.board);
    pos.sideToMove = s.sideToMove;
    pos.alreadyMoved[0] = pos.startAlreadyMoved[0] = s.alreadyMoved[0];
    pos.alreadyMoved[1] = pos.startAlreadyMoved[1] = s.alreadyMoved[1];
    pos.epSquare = 0;
    pos.gamePly = s.gamePly;
    pos.searchPly = 1;
    SetupPosition(pos);
}

const char* label = "random games";

// Game-like material scattered over the board, for builds without a move generator.
Snapshot Placement(std::mt19937& rng) {
    Snapshot s{};
    const auto below = [&](int n) { return int(rng() % unsigned(n)); };
    const auto put = [&](int piece, int lowRank, int highRank) {
        for (;;) {
            const int sq = 8 * (lowRank + below(highRank - lowRank + 1)) + below(8);
            if (!s.board[sq]) {
                s.board[sq] = int8_t(piece);
                return;
            }
        }
    };
    for (int sign : {1, -1}) {
        put(sign * King, 0, 7);
        for (int i = below(9); i > 0; --i) put(sign * Pawn, 1, 6);
        for (int type : {Knight, Bishop, Rook})
            for (int i = below(3); i > 0; --i) put(sign * type, 0, 7);
        if (below(3)) put(sign * Queen, 0, 7);
    }
    s.sideToMove = int8_t(below(2));
    s.alreadyMoved[0] = int8_t(below(4));
    s.alreadyMoved[1] = int8_t(below(4));
    s.gamePly = below(120);
    return s;
}

// Games of random legal moves, every position kept, each game up to 160 plies.
const std::vector<Snapshot>& Positions() {
    static std::vector<Snapshot> list;
    if (!list.empty()) return list;
    InitOnce();
    auto pos = std::make_unique<Position>();
    std::mt19937 rng(7);
    while (int(list.size()) < SnapshotCount) {
        NewGame(*pos);
        for (int ply = 0; ply < 160 && int(list.size()) < SnapshotCount; ++ply) {
            Move moves[MaxMoves];
            int n = GenerateN(*pos, moves, GenerateAP(*pos, moves, 0));
            Move legal[MaxMoves];
            int count = 0;
            for (int i = 0; i < n; ++i) {
                UndoRecord& undo = pos->history[pos->gamePly];
                DoMove(*pos, moves[i], undo);
                if (!IsAttacked(*pos, pos->kingSquare[pos->sideToMove])) legal[count++] = moves[i];
                UndoMove(*pos, undo);
            }
            if (count == 0) break;
            DoMove(*pos, legal[rng() % unsigned(count)], pos->history[pos->gamePly]);
            PassGameMove(*pos);
            list.push_back(Take(*pos));
        }
        if (list.empty()) break; // no generator in this build
    }
    if (list.empty()) {
        label = "random placements";
        while (int(list.size()) < SnapshotCount) list.push_back(Placement(rng));
    }
    return list;
}

struct Batch {
    std::unique_ptr<Position[]> positions{new Position[BatchSize]};
    size_t next = 0;
    void Load(const std::vector<Snapshot>& list) {
        for (int i = 0; i < BatchSize; ++i) {
            Restore(list[next], positions[i]);
            next = (next + 1) % list.size();
        }
    }
};

void BM_Evaluate(benchmark::State& state) {
    const std::vector<Snapshot>& list = Positions();
    state.SetLabel(label);
    static Batch batch;
    batch.Load(list);
    for (auto _ : state) {
        for (int i = 0; i < BatchSize; ++i)
            benchmark::DoNotOptimize(Evaluate(batch.positions[i], 0));
        state.PauseTiming();
        batch.Load(list);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * BatchSize);
}
BENCHMARK(BM_Evaluate);

// The yardstick: rebuilding the square sets, material and key from the board.
void BM_SetupPosition(benchmark::State& state) {
    const std::vector<Snapshot>& list = Positions();
    static Batch batch;
    batch.Load(list);
    for (auto _ : state) {
        for (int i = 0; i < BatchSize; ++i) {
            benchmark::DoNotOptimize(SetupPosition(batch.positions[i]));
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * BatchSize);
}
BENCHMARK(BM_SetupPosition);

} // namespace
