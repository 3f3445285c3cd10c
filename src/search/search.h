// The search: depth loop, root, alpha-beta, quiescence and draw detection.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/position.h"

// The stop flag, shared by every search thread.
extern std::atomic<int> searchRunning;
// The limits, the poll counter and the reports belong to each thread: helper threads
// search without a limit and without reports until the main thread stops them.
extern thread_local constinit int searchMode;
extern thread_local constinit int32_t searchLimit;
extern int64_t searchStartTime;
extern thread_local constinit int pollCounter;
// The input is polled when pollCounter passes this, once per PollInterval + 1 node entries.
inline constexpr int PollInterval = 10001;
// Resets pollCounter and polls: the input on the main thread, the stop flag in a helper.
void PollAfterInterval(Position& pos);
// Every node entry of either search counts here.
inline void CountNode(Position& pos) {
    // Wraps instead of overflowing in a long analysis; only reports read it then.
    pos.nodeCount = int32_t(uint32_t(pos.nodeCount) + 1u);
    if (++pollCounter > PollInterval) PollAfterInterval(pos);
}
// Progress reports (console tables, UCI info lines); the bench switches them off.
extern thread_local constinit int searchReports;
// Set in a helper thread: it never polls the input and never prints.
extern thread_local constinit bool searchHelper;
// How far a helper rotates the root moves after the first (0 in the main thread).
extern thread_local constinit int rootRotation;

// The limits of a search; it ends at whichever is reached first. -1 (0 for mate) stands
// for no such limit. Times count from searchStartTime.
struct SearchLimits {
    int mode = SearchNone; // SearchMode: what limit means
    int32_t limit = 0;     // the depth, node count or milliseconds of the mode
    int32_t depth = -1;    // the last depth searched
    int32_t mate = 0;      // a mate in at most this many moves ends the search
    int64_t softMs = -1;   // the optimum: no new depth starts after this
    int64_t hardMs = -1;   // the maximum: the poll stops the search here
    int64_t leastMs = -1;  // a settled move in the selective search thinks at least this
};
// The running search's limits; its main thread keeps mode and limit in searchMode and
// searchLimit as well, where its inner nodes read them.
extern SearchLimits searchLimits;
// The root moves to search ("searchmoves"); with none every move is searched.
extern Move searchMoves[MaxMoves];
extern int searchMovesCount;
// Lines reported per depth, each with its exact score; 1 is the single-line search.
inline constexpr int MaxMultiPV = 64;
extern thread_local constinit int multiPV; // the main thread's; helpers search one line
// The reply in the line of the last completed depth, 0 when the line has none.
extern thread_local constinit Move ponderMove;

// Milliseconds of a monotonic clock.
int64_t ClockMs();

inline int Magnitude(int score) { return score < 0 ? -score : score; }
// Moves to mate of a score on the mate scale; negative when the side to move is mated,
// 0 when it is mated already.
int MateMoves(int score);

// One of the lines of a depth searched for several: its exact score and its moves from
// entry 1, of which the first shown may be given to a partner.
struct RankedLine {
    int score;
    const Move* moves;
    int shown;
};
// A completed depth (or a fail-high inside one). The best line is in pos.pvMoves with
// length moves, the first shown of them legal; beta is the window's upper edge, so a best
// score equal to it is only a lower bound. With ranked set the depth was searched for
// several lines, and lines[0 .. lineCount) holds them best first.
struct DepthResult {
    int depth, best, beta;
    Move bestMove;
    int length, shown;
    bool ranked;
    int lineCount;
    RankedLine lines[MaxMultiPV];
};
// What the search tells while it runs; the front end supplies the texts. Only the main
// thread calls them, a missing hook is skipped.
struct SearchHooks {
    // Once per PollInterval node entries: the partner's input.
    void (*poll)(Position& pos) = nullptr;
    // A new search, before its first depth.
    void (*searchStarted)() = nullptr;
    void (*depthStarted)(int depth) = nullptr;
    // A root move that raised the best score; line holds its moves from entry 1.
    void (*rootMove)(const Position& pos, int index, int depth, int score, const Move* line,
                     int length) = nullptr;
    void (*depthDone)(const Position& pos, const DepthResult& result) = nullptr;
    // The full-width root was stopped inside its move list.
    void (*rootStopped)() = nullptr;
    // The depth loop was stopped inside this depth.
    void (*stopped)(const Position& pos, int depth) = nullptr;
    // The search is over, its helpers stopped: the move it chose (0 for none).
    void (*bestMove)(Position& pos, Move move) = nullptr;
};
// The running search's hooks, as Think was given them. Without a poll hook the search
// polls only the time manager.
extern SearchHooks searchHooks;

// What the search has to tell beside its reports: a fault it met and went on from. The
// front end words it; without a handler nothing is told.
enum SearchNotice : int {
    NoticeNoMemory,     // AllocHash could not obtain the table
    NoticeHashOverflow, // StoreHash was given a score beyond its field
    NoticeMaxDepth,     // quiescence met the end of the per-ply arrays; a is the node count
    NoticeThreadsShort  // a of b threads could be started
};
extern void (*searchNotice)(SearchNotice notice, int64_t a, int64_t b);

// 1 when the position is drawn by rule (score set to 0); records gameState when asked.
int IsDraw(Position& pos, int& score, int record);
int Quiescence(Position& pos, int alpha, int beta);
int AlphaBeta(Position& pos, int alpha, int beta, int depth);
int RootSearch(Position& pos, int beta, int depth);
// The window of the next attempt: centred on score after a completed depth
// (failures 0), then the fixed second window, then the full range.
void AspirationWindow(int score, int failures, int& alpha, int& beta);
// What every search does first: counters and reports reset, the stop flag raised, the
// castling flags of the root kept.
void BeginSearch(Position& pos);
// Runs the depth loop with the limits already in searchMode and searchLimit;
// returns the last score. The chosen move is left in bestRootMove.
int SearchDepthLoop(Position& pos);
// The limits checked after a completed depth with its score and best move: the mate
// sought and the time.
bool LimitReached(int score, Move best);
// The search's one entry: sets the limits, the hooks and the start time, runs the depth
// loop of the chosen search and hands its move to the bestMove hook. Returns the last
// score; the chosen move is left in bestRootMove.
int Think(Position& pos, const SearchLimits& limits, const SearchHooks& hooks = {});
