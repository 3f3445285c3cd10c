// The strength levels and their choice among lines; the win/draw/loss model.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "eval/wdl.h"
#include "search/strength.h"
#include "support/fixture.h"

namespace {

TEST(Strength, LevelsGrowWithTheRatingAndTheTopIsFullStrength) {
    StrengthLevel previous = LevelFor(StrengthMinElo);
    // The loop stops short of StrengthMaxElo because that level has a node count of 0, which would
    // fail the strict rise demanded here. Depth may stay equal from one step to the next, and so
    // may lines, spread and maxLoss.
    for (int elo = StrengthMinElo + 50; elo < StrengthMaxElo; elo += 50) {
        const StrengthLevel level = LevelFor(elo);
        EXPECT_GT(level.nodes, previous.nodes) << elo;
        EXPECT_GE(level.depth, previous.depth) << elo;
        EXPECT_LE(level.lines, previous.lines) << elo;
        EXPECT_LE(level.spread, previous.spread) << elo;
        EXPECT_LE(level.maxLoss, previous.maxLoss) << elo;
        EXPECT_GE(level.lines, 1) << elo;
        previous = level;
    }
    const StrengthLevel top = LevelFor(StrengthMaxElo);
    EXPECT_EQ(top.nodes, 0);
    EXPECT_EQ(top.lines, 1);
    EXPECT_EQ(top.spread, 0);
    // A rating below the range gets the node count of the lowest level.
    EXPECT_EQ(LevelFor(StrengthMinElo - 500).nodes, LevelFor(StrengthMinElo).nodes);
}

TEST(Strength, ChoiceStaysWithinTheLargestLossAndPlaysMatesOut) {
    const StrengthLevel weak = LevelFor(StrengthMinElo);
    struct Case {
        int scores[6];
        // Only the first count scores are lines; the rest is padding. In the mated case indices 2
        // to 5 hold 0, far above both real scores, and still must not be chosen.
        int count;
        // The loss is measured from the best score: with 300 on top, 300 - maxLoss may still be
        // played, one point less may not.
        std::set<int> allowed; // the indices that may be chosen
    } cases[] = {
        {{50, 45, 40, 30, 20, 10}, 6, {0, 1, 2, 3, 4, 5}},
        {{300, 300 - weak.maxLoss, 300 - weak.maxLoss - 1, -800, -900, -900}, 6, {0, 1}},
        {{900, -50, -60, -70, -80, -90}, 6, {0}},                  // a queen up for grabs
        {{MateScore - 5, MateScore - 7, 30, 20, 10, 0}, 6, {0}},   // the shortest mate
        {{-MateScore + 9, -MateScore + 7, 0, 0, 0, 0}, 2, {0, 1}}, // mated either way
        {{10, 10, 0, 0, 0, 0}, 1, {0}},
    };
    for (const Case& c : cases) {
        std::set<int> seen;
        // The same input can give different answers, so repeated draws collect the indices
        // reached. An allowed index that never turns up is no failure.
        for (int draw = 0; draw < 400; ++draw) seen.insert(ChooseLine(weak, c.scores, c.count));
        for (int k : seen) EXPECT_TRUE(c.allowed.count(k)) << c.scores[0] << " chose " << k;
        // Near-equal lines are all played now and then: the level is not one fixed move.
        if (c.allowed.size() == 6) { EXPECT_GE(seen.size(), 4u); }
    }
    const int scores[] = {30, 29, 28};
    EXPECT_EQ(ChooseLine(LevelFor(StrengthMaxElo), scores, 3), 0);
}

TEST(WinDrawLoss, SumsToAThousandMirrorsAndRisesWithTheScore) {
    InitForTests();
    auto pos = std::make_unique<Position>();
    // The pawn ending must stay last: the draw comparison after the loop uses the position left in
    // pos.
    for (const char* fen : {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                            "4k3/pp6/8/8/8/8/PP6/4K3 w - - 0 1"}) {
        SetFen(*pos, fen);
        // Both start just outside 0 to 1000, so the first score passes the ordering checks.
        int lastWin = -1, lastLoss = 1001;
        for (int score = -2000; score <= 2000; score += 25) {
            int w, d, l, w2, d2, l2;
            WinDrawLoss(*pos, score, w, d, l);
            WinDrawLoss(*pos, -score, w2, d2, l2);
            EXPECT_EQ(w + d + l, 1000) << score;
            EXPECT_TRUE(w >= 0 && d >= 0 && l >= 0) << score;
            // The range is symmetric, so this also covers losses against wins: the pair 25 and -25
            // is compared from both ends.
            EXPECT_EQ(w, l2) << score;
            EXPECT_GE(w, lastWin) << score;
            EXPECT_LE(l, lastLoss) << score;
            lastWin = w;
            lastLoss = l;
        }
    }
    // A pawn up draws more often in a pawn ending than with all the pieces on.
    int w, d, l, wFull, dFull, lFull;
    WinDrawLoss(*pos, 100, w, d, l);
    SetFen(*pos, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    WinDrawLoss(*pos, 100, wFull, dFull, lFull);
    EXPECT_GT(d, dFull);
    int mw, md, ml;
    // A mate score leaves no share for a draw, whichever side mates.
    WinDrawLoss(*pos, MateScore - 3, mw, md, ml);
    EXPECT_TRUE(mw == 1000 && md == 0 && ml == 0);
    WinDrawLoss(*pos, 4 - MateScore, mw, md, ml);
    EXPECT_TRUE(mw == 0 && md == 0 && ml == 1000);
}

} // namespace
