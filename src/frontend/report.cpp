// The search's reports: the console's banner, root-move lines and depth tables, and the
// UCI dialect's info lines.
#include "frontend/report.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "channels/io.h"
#include "eval/wdl.h"
#include "frontend/frontend.h"
#include "search/hash.h"
#include "search/search.h"
#include "search/threads.h"

// Nodes per second since the search started; 0 while no millisecond has passed.
static int NodesPerSecond(const Position& pos) {
    const int64_t elapsed = ClockMs() - searchStartTime;
    if (elapsed <= 0) return 0;
    const int64_t nps = NodesAllThreads(pos) * 1000 / elapsed;
    return nps > INT32_MAX ? INT32_MAX : int(nps);
}

static int ScoreForWhite(const Position& pos, int score) {
    return pos.sideToMove == White ? score : -score;
}

static const char* const separatorLine =
    "\n+-------------------+--------------+--------------+---------------------+\n";

void PrintDepthBanner(int depth) {
    if (uciMode != 0) return;
    Print("          +-------------------------+  \n");
    Print("+=========| SEARCHING WITH DEPTH %2.2d |=========+\n", depth);
    Print("          +-------------------------+  \n");
}

void ReportSearchEnded() {
    if (uciMode == 0) Print("Search ended.");
}

void ReportRootMove(const Position& pos, int index, int depth, int score, const Move* line,
                    int length) {
    if (uciMode == 1) {
        if (depth < 3) return;
        char text[8];
        UciMoveText(pos, line[1], text);
        Print("info currmove %s currmovenumber %d depth %d seldepth %d nps %d\n", text, index + 1,
              depth, pos.pvLength, NodesPerSecond(pos));
        return;
    }
    const bool whiteToMove = pos.sideToMove == White;
    // Mated in N: the opponent's mating move is ply 2N, marked when the line reaches it.
    const bool mated = score < -MateThreshold;
    const int matedPly = mated ? -2 * MateMoves(score) : 0;
    Print("->");
    for (int j = 1; j <= length; ++j) {
        const bool blackMoves = whiteToMove ? (j + 1) % 2 == 1 : j % 2 == 1;
        const int number = pos.moveNumber + (whiteToMove ? (j - 1) / 2 : j / 2);
        Print(blackMoves ? "  %d..." : "  %d.", number);
        // The mate mark needs more than MateThreshold, the "#" form below only as much.
        if (mated ? j == matedPly : score > MateThreshold && j == length - 1) {
            MAROPrintMove(line[j] | MateMark);
            break;
        }
        MAROPrintMove(line[j]);
    }
    if (Magnitude(score) < MateThreshold)
        Print(" -> %+.2f\n", ScoreForWhite(pos, score) / 100.0);
    else if (mated)
        Print(" -> -#%d\n", matedPly / 2);
    else
        Print(" -> #%d\n", length / 2);
}

static constexpr int InfoLineLength = 160 + 7 * MaxPly;
// The last exact depth line of this search, and whether a bound has followed it.
static char lastExactLine[InfoLineLength];
static bool exactSeen = false, boundLast = false;

void ResetReports() { exactSeen = boundLast = false; }

bool showWdl = false;

static void ScoreText(const Position& pos, char* text, size_t capacity, int score) {
    int n;
    if (Magnitude(score) > MateThreshold)
        n = std::snprintf(text, capacity, "score mate %d", MateMoves(score));
    else
        n = std::snprintf(text, capacity, "score cp %d", score);
    if (showWdl) {
        int win, draw, loss;
        WinDrawLoss(pos, score, win, draw, loss);
        std::snprintf(text + n, capacity - size_t(n), " wdl %d %d %d", win, draw, loss);
    }
}

// One UCI depth line: rank 0 for the single line (no multipv field).
static void PrintInfoLine(const Position& pos, int depth, int rank, int score, bool lowerBound,
                          const Move* line, int shown) {
    char text[InfoLineLength];
    int n = std::snprintf(text, sizeof text, "info depth %d seldepth %d ", depth, pos.selDepth);
    if (rank > 0) n += std::snprintf(text + n, sizeof text - n, "multipv %d ", rank);
    ScoreText(pos, text + n, sizeof text - n, score);
    n += int(std::strlen(text + n));
    n += std::snprintf(text + n, sizeof text - n, "%s time %d nodes %lld nps %d hashfull %d pv ",
                       lowerBound ? " lowerbound" : "", int(ClockMs() - searchStartTime),
                       (long long)NodesAllThreads(pos), NodesPerSecond(pos), HashFull());
    for (int j = 1; j <= shown && n + 8 < int(sizeof text); ++j) {
        UciMoveText(pos, line[j], text + n);
        n += int(std::strlen(text + n));
        text[n++] = ' ';
    }
    text[n] = 0;
    Print("%s\n", text);
    boundLast = lowerBound;
    if (!lowerBound) {
        std::memcpy(lastExactLine, text, size_t(n) + 1);
        exactSeen = true;
    }
}

void ReportDepth(const Position& pos, int depth, int best, int beta, Move bestMove, int length,
                 int shown) {
    if (uciMode == 1) {
        // The root lowers no edge: a score below the window is exact, one equal to beta
        // came from a cutoff, and one above it from an exact entry or a king capture.
        const Move* pv = reinterpret_cast<const Move*>(pos.pvMoves);
        PrintInfoLine(pos, depth, 0, best, best == beta, pv, shown);
        return;
    }
    Print("\n\nDepth %d completed, all other moves are inferior.", depth);
    Print("%s", separatorLine);
    if (best < -MateThreshold)
        Print("  Nodes: %-10lld | NPS: %-7d | Score: -#%-3d | Best move: ",
              (long long)NodesAllThreads(pos), NodesPerSecond(pos), -MateMoves(best));
    else if (Magnitude(best) > MateThreshold)
        Print("  Nodes: %-10lld | NPS: %-7d | Score: #%-4d | Best move: ",
              (long long)NodesAllThreads(pos), NodesPerSecond(pos), length / 2);
    else
        Print("  Nodes: %-10lld | NPS: %-7d | Score: %+.2f | Best move: ",
              (long long)NodesAllThreads(pos), NodesPerSecond(pos),
              ScoreForWhite(pos, best) / 100.0);
    MAROPrintMove(bestMove);
    Print("%s\n\n", separatorLine);
}

void ReportLine(const Position& pos, int depth, int rank, int score, const Move* line, int shown) {
    if (uciMode == 1) PrintInfoLine(pos, depth, rank, score, false, line, shown);
}

void ReportSearchStopped(const Position& pos, int depth) {
    if (uciMode != 1) return;
    // A GUI keeps the last score it has read as the move's value: after a bound, the
    // last exact line is repeated.
    if (boundLast && exactSeen) Print("%s\n", lastExactLine);
    Print("info depth %d seldepth %d time %d nodes %lld nps %d hashfull %d\n", depth, pos.selDepth,
          int(ClockMs() - searchStartTime), (long long)NodesAllThreads(pos), NodesPerSecond(pos),
          HashFull());
}

// The lines of a depth: one depth line, or in UCI each of several lines.
static void ReportDepthResult(const Position& pos, const DepthResult& r) {
    if (!r.ranked || uciMode != 1) {
        ReportDepth(pos, r.depth, r.best, r.beta, r.bestMove, r.length, r.shown);
        return;
    }
    for (int k = 0; k < r.lineCount; ++k)
        ReportLine(pos, r.depth, k + 1, r.lines[k].score, r.lines[k].moves, r.lines[k].shown);
}

const SearchHooks reportHooks = {PollInput,          ResetReports,      PrintDepthBanner,
                                 ReportRootMove,     ReportDepthResult, ReportSearchEnded,
                                 ReportSearchStopped};

// The fixed numbers are part of the messages as partners know them.
static void TellNotice(SearchNotice notice, int64_t a, int64_t b) {
    switch (notice) {
    case NoticeNoMemory:
        ReportError("init", 337, "Not enough memory!");
        break;
    case NoticeHashOverflow:
        ReportError("hash", 13, "Hash value overflow!");
        break;
    case NoticeMaxDepth:
        ReportError("explore", 178, "maximum depth reached!");
        Print(" %d ", int(a));
        break;
    case NoticeThreadsShort:
        ReportError("threads", __LINE__, "only %d of %d threads could be started", int(a), int(b));
        break;
    }
}

void InstallNotices() { searchNotice = TellNotice; }
