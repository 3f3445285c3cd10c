// vossik-datagen: self-play games of the selective search at a fixed node count, written as
// training positions for the evaluation network (tools/network/README.md has the format).
//
//   vossik-datagen OUT.bin [--games N] [--nodes N] [--seed N] [--random-plies N]
//                  [--network on|FILE]
//
// Each game starts from the start position and a few random legal plies, then the search
// plays both sides. A position is kept when its side to move is not in check, the move
// chosen is quiet and the score is no mate score; every kept position gets the game's
// result once the game ends. Run one process per core with different seeds: the search's
// table and stop flag are process-wide.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "board/tables.h"
#include "eval/network.h"
#include "frontend/frontend.h"
#include "frontend/startup.h"
#include "movegen/generate.h"
#include "search/hash.h"
#include "search/search.h"
#include "search/selective.h"

namespace {

// 32 bytes a position; little-endian as written by this machine.
struct Record {
    uint64_t occupied;  // a1 = bit 0
    uint8_t pieces[16]; // a nibble per occupied square in rising order, low nibble first
    int16_t score;      // the search's score for the side to move, centipawns
    int8_t result;      // the game's result for White: 1 win, 0 draw, -1 loss
    uint8_t sideToMove; // 1 White, 0 Black
    uint16_t ply;       // game ply when it was searched
    uint16_t unused;
};
static_assert(sizeof(Record) == 32);

// Nibble codes: White pawn..king 0-5, Black pawn..king 6-11.
Record Pack(const Position& pos, int score) {
    Record r{};
    int n = 0;
    for (int sq = 0; sq < 64; ++sq) {
        const int code = pos.board[sq];
        if (!code) continue;
        r.occupied |= Bitboard(1) << sq;
        const int nibble = code > 0 ? code - 1 : 6 + (-code - 1);
        r.pieces[n / 2] |= uint8_t(nibble << (4 * (n & 1)));
        ++n;
    }
    r.score = int16_t(score);
    r.sideToMove = uint8_t(pos.sideToMove);
    r.ply = uint16_t(pos.gamePly);
    return r;
}

uint64_t rngState = 1;
uint64_t NextRandom() {
    rngState ^= rngState << 13;
    rngState ^= rngState >> 7;
    rngState ^= rngState << 17;
    return rngState;
}

void PlayMove(Position& pos, Move m) {
    DoMove(pos, m, pos.history[pos.gamePly]);
    PassGameMove(pos);
}

bool InCheck(const Position& pos) { return IsAttacked(pos, pos.kingSquare[pos.sideToMove]); }

constexpr int MateBound = 20000; // scores beyond are mates
constexpr int ResignScore = 1500;
constexpr int ResignPlies = 6;
constexpr int DrawScore = 8;
constexpr int DrawPlies = 16;
constexpr int DrawFromPly = 80;
constexpr int MaxPlies = 400;

// Plays one game; appends its kept positions to out. Returns 0 for a game not played
// (the opening ended the game or was lopsided).
int PlayGame(Position& pos, int nodes, int randomPlies, std::vector<Record>& out) {
    NewGame(pos);
    ResetSelective();
    ClearHash();
    Move list[MaxMoves];
    const int plies = randomPlies + int(NextRandom() % 2);
    for (int i = 0; i < plies; ++i) {
        const int count = LegalMoves(pos, list, DropKingCaptures);
        if (!count) return 0;
        PlayMove(pos, list[NextRandom() % count]);
    }
    if (!LegalMoves(pos, list, DropKingCaptures)) return 0;

    const size_t first = out.size();
    int result = 2; // 2: not decided, else White's view
    int resignRun = 0, drawRun = 0;
    for (int ply = 0; result == 2; ++ply) {
        int drawScore;
        if (IsDraw(pos, drawScore, 0) || ply >= MaxPlies || pos.gamePly + 2 >= MaxGamePlies) {
            result = 0;
            break;
        }
        const int count = LegalMoves(pos, list, DropKingCaptures);
        if (!count) {
            result = InCheck(pos) ? (pos.sideToMove == White ? -1 : 1) : 0;
            break;
        }
        pollCounter = 0;
        const int score = Think(pos, {SearchNodes, nodes});
        const Move best = Move(pos.bestRootMove);
        if (!best) {
            result = 0;
            break;
        }
        if (ply == 0 && (score > 400 || score < -400)) return 0;
        const bool quiet = !MoveCaptured(best) && MoveKindOf(best) != MoveEnPassant &&
                           MoveKindOf(best) != MovePromotion;
        if (quiet && !InCheck(pos) && score < MateBound && score > -MateBound)
            out.push_back(Pack(pos, score));
        const int whiteScore = pos.sideToMove == White ? score : -score;
        resignRun = whiteScore >= ResignScore    ? (resignRun > 0 ? resignRun + 1 : 1)
                    : whiteScore <= -ResignScore ? (resignRun < 0 ? resignRun - 1 : -1)
                                                 : 0;
        drawRun = pos.gamePly >= DrawFromPly && whiteScore <= DrawScore && whiteScore >= -DrawScore
                      ? drawRun + 1
                      : 0;
        if (resignRun >= ResignPlies)
            result = 1;
        else if (resignRun <= -ResignPlies)
            result = -1;
        else if (drawRun >= DrawPlies)
            result = 0;
        else
            PlayMove(pos, best);
    }
    for (size_t i = first; i < out.size(); ++i) out[i].result = int8_t(result);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    const char* path = nullptr;
    long games = 1000000, nodes = 5000, seed = 1, randomPlies = 8;
    const char* network = nullptr;
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        if (!std::strcmp(argv[i], "--games") && more)
            games = std::atol(argv[++i]);
        else if (!std::strcmp(argv[i], "--nodes") && more)
            nodes = std::atol(argv[++i]);
        else if (!std::strcmp(argv[i], "--seed") && more)
            seed = std::atol(argv[++i]);
        else if (!std::strcmp(argv[i], "--random-plies") && more)
            randomPlies = std::atol(argv[++i]);
        else if (!std::strcmp(argv[i], "--network") && more)
            network = argv[++i];
        else if (argv[i][0] != '-' && !path)
            path = argv[i];
        else
            path = nullptr, i = argc;
    }
    if (!path || games < 1 || nodes < 100 || nodes > 100000000 || randomPlies < 0 ||
        randomPlies > 40) {
        std::fprintf(stderr, "usage: vossik-datagen OUT.bin [--games N] [--nodes N] [--seed N] "
                             "[--random-plies N] [--network on|FILE]\n");
        return 2;
    }
    std::FILE* file = std::fopen(path, "ab");
    if (!file) {
        std::fprintf(stderr, "vossik-datagen: cannot open %s\n", path);
        return 1;
    }
    static Position pos;
    std::srand(20240601);
    InitStaticTables();
    InitHashKeys();
    if (!AllocHash(16)) return 1;
    if (network) {
        if (std::strcmp(network, "on") && LoadNetworkFile(network) != NetworkLoaded) {
            std::fprintf(stderr, "vossik-datagen: %s is not a network file\n", network);
            return 1;
        }
        evalNetwork = 1;
    }
    selectiveSearch = 1;
    searchReports = 0;
    rngState = 0x9E3779B97F4A7C15ull ^ uint64_t(seed) * 0xD1B54A32D192ED03ull;
    if (!rngState) rngState = 1;

    std::vector<Record> records;
    long played = 0;
    int64_t written = 0;
    const int64_t start = ClockMs();
    while (played < games) {
        records.clear();
        played += PlayGame(pos, int(nodes), int(randomPlies), records);
        if (records.empty()) continue;
        std::fwrite(records.data(), sizeof(Record), records.size(), file);
        std::fflush(file);
        written += int64_t(records.size());
        if (played % 100 == 0) {
            const int64_t ms = ClockMs() - start;
            std::fprintf(stderr, "games %ld positions %" PRId64 " (%" PRId64 "/s)\n", played,
                         written, ms > 0 ? written * 1000 / ms : 0);
        }
    }
    std::fclose(file);
    return 0;
}
