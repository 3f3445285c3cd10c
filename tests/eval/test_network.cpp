// The network's inference: lazily updated accumulators against a full refresh over random
// make/unmake walks, the vector code against the plain loops, the shipped network against
// its trainer's own scores, and every kind of file EvalFile must refuse.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "eval/network.h"
#include "movegen/generate.h"
#include "support/fixture.h"

namespace {

Position pos;

std::vector<std::string> PerftFens() {
    std::ifstream in(TestDataDir() + "/standard.epd");
    std::vector<std::string> fens;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') fens.push_back(line.substr(0, line.find(';')));
    return fens;
}

bool SameValues(const Accumulator& a, const Accumulator& b) {
    return !std::memcmp(a.values, b.values, sizeof a.values);
}

// Restores the vector code however a test ends.
struct PlainMode {
    explicit PlainMode(int plain) { networkPlain = plain; }
    ~PlainMode() { networkPlain = 0; }
};

// A random walk below each perft position, making and unmaking as a search does, with the
// network evaluating at some nodes only: each evaluation's stack entry must equal a
// refresh. Every move kind must come up, or the walk proves less than it claims.
void RandomWalks(int plain) {
    PlainMode mode(plain);
    std::mt19937 rng(1234 + plain);
    int kinds[8] = {}, captures = 0, evaluations = 0;
    for (const std::string& fen : PerftFens()) {
        for (int walk = 0; walk < 60; ++walk) {
            SetFen(pos, fen);
            UndoRecord undo[40];
            int depth = 0;
            for (int step = 0; step < 120; ++step) {
                const std::vector<Move> moves = LegalMoves(pos);
                const bool down = depth < 36 && !moves.empty() && (depth == 0 || rng() % 4);
                if (down) {
                    const Move m = moves[rng() % moves.size()];
                    ++kinds[MoveKindOf(m)];
                    captures += MoveCaptured(m) != 0;
                    DoMove(pos, m, undo[depth]);
                    SwitchSides(pos);
                    ++depth;
                } else if (depth > 0) {
                    --depth;
                    SwitchSides(pos);
                    UndoMove(pos, undo[depth]);
                } else {
                    break;
                }
                pos.searchPly = depth + 1;
                if (rng() % 3 == 0) continue; // a node that does not evaluate
                const int score = NetworkEvaluate(pos);
                Accumulator fresh;
                NetworkRefresh(pos, fresh);
                ASSERT_TRUE(SameValues(NetworkStackEntry(pos.searchPly), fresh))
                    << fen << " at depth " << depth;
                ASSERT_EQ(score, -NetworkOutput(fresh, pos.sideToMove));
                ++evaluations;
            }
            pos.searchPly = 1;
        }
    }
    EXPECT_GT(kinds[MoveCastle], 20);
    EXPECT_GT(kinds[MoveEnPassant], 5);
    EXPECT_GT(kinds[MovePromotion], 20);
    EXPECT_GT(kinds[MoveDoublePush], 20);
    EXPECT_GT(captures, 200);
    EXPECT_GT(evaluations, 10000);
}

TEST(Network, LazyUpdatesEqualARefreshAfterRandomWalks) {
    InitForTests();
    RandomWalks(0);
}

TEST(Network, PlainLoopsEqualARefreshAfterRandomWalks) {
    InitForTests();
    RandomWalks(1);
}

// The same position from the vector code and the plain loops: every sum and the score, for
// a refresh and for an update from a distant position.
TEST(Network, VectorCodeEqualsPlainLoops) {
    InitForTests();
    const std::vector<std::string> fens = PerftFens();
    Position other;
    for (size_t i = 0; i < fens.size(); ++i) {
        SetFen(pos, fens[i]);
        SetFen(other, fens[(i + 1) % fens.size()]);
        Accumulator vec, plain, vecUp, plainUp, start;
        {
            PlainMode mode(0);
            NetworkRefresh(pos, vec);
            NetworkRefresh(other, start);
            NetworkUpdate(pos, start, vecUp);
        }
        int plainScore[2];
        {
            PlainMode mode(1);
            NetworkRefresh(pos, plain);
            NetworkUpdate(pos, start, plainUp);
            plainScore[0] = NetworkOutput(plain, Black);
            plainScore[1] = NetworkOutput(plain, White);
        }
        EXPECT_TRUE(SameValues(vec, plain)) << fens[i];
        EXPECT_TRUE(SameValues(vecUp, plain)) << fens[i];
        EXPECT_TRUE(SameValues(plainUp, plain)) << fens[i];
        EXPECT_EQ(NetworkOutput(vec, Black), plainScore[0]) << fens[i];
        EXPECT_EQ(NetworkOutput(vec, White), plainScore[1]) << fens[i];
    }
}

// The trainer scored these positions when it exported the shipped network: with its float
// model, which the integer network follows up to its rounding, and with the integer
// arithmetic itself, which the engine must repeat exactly.
TEST(Network, ShippedNetworkMatchesTheTrainersScores) {
    InitForTests();
    std::ifstream in(std::string(VOSSIK_SOURCE_DIR) + "/src/eval/vossik-reference.txt");
    ASSERT_TRUE(in) << "no reference scores beside the network";
    int count = 0;
    double worst = 0, total = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const size_t first = line.find(';'), second = line.find(';', first + 1);
        const double model = std::stod(line.substr(first + 1, second - first - 1));
        const int exact = std::stoi(line.substr(second + 1));
        SetFen(pos, line.substr(0, first));
        const int score = NetworkScore(pos);
        EXPECT_EQ(score, exact) << line;
        const double diff = std::fabs(score - model);
        EXPECT_LE(diff, 40.0) << line;
        worst = std::max(worst, diff);
        total += diff;
        ++count;
    }
    EXPECT_GE(count, 200);
    EXPECT_LE(total / count, 10.0) << "worst " << worst;
}

// Each refused file leaves the network as it was; a path with spaces loads.
TEST(Network, EvalFileRefusesWhatIsNoNetwork) {
    InitForTests();
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("vossik network test " + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ifstream shippedIn(std::string(VOSSIK_SOURCE_DIR) + "/src/eval/vossik.nnue",
                            std::ios::binary);
    const std::string shipped((std::istreambuf_iterator<char>(shippedIn)),
                              std::istreambuf_iterator<char>());
    ASSERT_EQ(long(shipped.size()), NetworkFileBytes);
    auto write = [&](const char* name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    };
    // Another network: the shipped one with its output bias changed.
    std::string changed = shipped;
    changed[changed.size() - 3] = char(changed[changed.size() - 3] ^ 0x10);
    std::string badMagic = shipped, badHidden = shipped;
    badMagic[0] = 'X';
    badHidden[12] = char(128); // hidden 128 in the header
    const struct {
        std::string path;
        int result;
    } cases[] = {
        {(dir / "nothing here.nnue").string(), NetworkMissing},
        {dir.string(), NetworkNotAFile},
        {write("empty.nnue", ""), NetworkWrongSize},
        {write("short.nnue", shipped.substr(0, shipped.size() / 2)), NetworkWrongSize},
        {write("long.nnue", shipped + "x"), NetworkWrongSize},
        {write("magic.nnue", badMagic), NetworkWrongFormat},
        {write("hidden.nnue", badHidden), NetworkWrongFormat},
        {write("text.nnue", std::string(size_t(NetworkFileBytes), 'a')), NetworkWrongFormat},
    };
    SetFen(pos, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    LoadEmbeddedNetwork();
    const int builtIn = NetworkScore(pos);
    for (const auto& c : cases) {
        EXPECT_EQ(LoadNetworkFile(c.path.c_str()), c.result) << c.path;
        EXPECT_EQ(NetworkScore(pos), builtIn) << c.path;
        EXPECT_STREQ(NetworkName(), "<built-in>");
    }
    const std::string spaced = write("a network with spaces.nnue", changed);
    EXPECT_EQ(LoadNetworkFile(spaced.c_str()), NetworkLoaded);
    EXPECT_STREQ(NetworkName(), spaced.c_str());
    EXPECT_NE(NetworkScore(pos), builtIn);
    LoadEmbeddedNetwork();
    EXPECT_EQ(NetworkScore(pos), builtIn);
    fs::remove_all(dir);
}

} // namespace
