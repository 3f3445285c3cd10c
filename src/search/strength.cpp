// The strength levels. A weaker level searches fewer nodes and less deep, scores a few
// lines exactly and picks among them: the best is the likeliest, a move worse by `spread`
// is e times less likely, and none worse than `maxLoss` is ever played.
#include "search/strength.h"

#include <chrono>
#include <cmath>

#include "board/types.h"

bool strengthLimited = false;
int strengthElo = StrengthDefaultElo;
int strengthReportedLines = 0;
StrengthLevel activeLevel;

namespace {

struct Anchor {
    int elo;
    double nodes;
    int depth, lines, spread, maxLoss;
};
// Fitted by matches against Stockfish 15.1 at the same UCI_Elo (tools/strength/README.md);
// Stockfish's scale starts at 1350, so 1000 is an extrapolation. Between two anchors the
// node count grows geometrically, the rest linearly. The top one's node count only shapes
// the last interval: the highest level searches without a node limit.
constexpr Anchor anchors[] = {
    {1000, 300, 2, 6, 60, 220},   {1200, 1600, 4, 5, 38, 130},        {1500, 8000, 7, 4, 35, 50},
    {1800, 32000, 10, 3, 15, 50}, {StrengthMaxElo, 2e6, 64, 1, 0, 0},
};

uint64_t randomState = 0;

// xorshift64*, seeded from the clock on first use; no bench or fixed search reaches it.
uint64_t NextRandom() {
    if (!randomState)
        randomState = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) | 1;
    randomState ^= randomState >> 12;
    randomState ^= randomState << 25;
    randomState ^= randomState >> 27;
    return randomState * 2685821657736338717ull;
}

int Lerp(int a, int b, double t) { return int(std::lround(a + (b - a) * t)); }

} // namespace

StrengthLevel LevelFor(int elo) {
    if (elo < StrengthMinElo) elo = StrengthMinElo;
    if (elo >= StrengthMaxElo) return {0, 64, 1, 0, 0};
    int k = 0;
    while (anchors[k + 1].elo <= elo) ++k;
    const Anchor &a = anchors[k], &b = anchors[k + 1];
    const double t = double(elo - a.elo) / (b.elo - a.elo);
    StrengthLevel level;
    level.nodes = int32_t(std::lround(a.nodes * std::pow(b.nodes / a.nodes, t)));
    level.depth = Lerp(a.depth, b.depth, t);
    level.lines = Lerp(a.lines, b.lines, t);
    level.spread = Lerp(a.spread, b.spread, t);
    level.maxLoss = Lerp(a.maxLoss, b.maxLoss, t);
    return level;
}

int ChooseLine(const StrengthLevel& level, const int* scores, int count) {
    // A mate is played out: a longer one picked again and again might never end.
    if (count <= 1 || level.spread <= 0 || scores[0] > MateThreshold) return 0;
    double weight[64], total = 0;
    int n = 0;
    for (; n < count && n < 64; ++n) {
        const int loss = scores[0] - scores[n];
        if (loss > level.maxLoss) break;
        weight[n] = std::exp(-double(loss) / level.spread);
        total += weight[n];
    }
    double r = double(NextRandom() >> 11) / double(uint64_t(1) << 53) * total;
    for (int i = 0; i < n; ++i) {
        r -= weight[i];
        if (r < 0) return i;
    }
    return 0;
}
