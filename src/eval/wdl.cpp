// The model fitted by tools/wdl/fit.py on 400 games of Vossik against itself (selective
// search, 2 s + 0.02 s; tools/wdl/summary.txt):
//   win = 1 / (1 + exp(-(s - a) / b)), loss = 1 / (1 + exp(-(-s - a) / b)), draw the rest,
//   a = exp(a0 + a1 m), b = exp(b0 + b1 m),
// m the non-pawn material of both sides in pawns (3, 3, 5, 9), at most 62, over 62. Both
// widen as the material goes: an endgame a pawn up is still most often a draw.
#include "eval/wdl.h"

#include <bit>
#include <cmath>

namespace {

constexpr double WdlA0 = 5.9055, WdlA1 = -1.7842, WdlB0 = 5.0989, WdlB1 = -0.7041;

double MaterialPhase(const Position& pos) {
    int pawns = 0;
    for (int c = 0; c < 2; ++c)
        pawns += 3 * std::popcount(pos.knightBits[c] | pos.bishopBits[c]) +
                 5 * std::popcount(pos.rookBits[c]) + 9 * std::popcount(pos.queenBits[c]);
    return (pawns < 62 ? pawns : 62) / 62.0;
}

double Logistic(double x) { return 1 / (1 + std::exp(-x)); }

} // namespace

void WinDrawLoss(const Position& pos, int score, int& win, int& draw, int& loss) {
    if (score > MateThreshold || score < -MateThreshold) {
        win = score > 0 ? 1000 : 0;
        draw = 0;
        loss = 1000 - win;
        return;
    }
    const double m = MaterialPhase(pos), a = std::exp(WdlA0 + WdlA1 * m),
                 b = std::exp(WdlB0 + WdlB1 * m);
    win = int(std::lround(1000 * Logistic((score - a) / b)));
    loss = int(std::lround(1000 * Logistic((-score - a) / b)));
    // Rounding must not take the draws below 0.
    if (win + loss > 1000) {
        if (win > loss)
            win = 1000 - loss;
        else
            loss = 1000 - win;
    }
    draw = 1000 - win - loss;
}
