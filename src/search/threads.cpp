// Helper threads of the search. Each searches the root of the main thread's search on a
// copy of the position, so killers, root scores and every per-ply array are its own; the
// hash table is where their work meets. All search the same depths; after the best root
// move each takes the others in its own order, so that the main thread, when it comes to
// a move, often finds it already searched. They are started for each search and joined
// at its end, and they never poll the input, never print and never end the search.
#include "search/threads.h"

#include <atomic>

#include <unistd.h>

#include "search/search.h"

int searchThreads = 1;
CreateThreadRoutine createThread = pthread_create;

// Enough for the deepest line of plies with their move lists, and the pawn cache that
// each thread keeps beside its stack.
static constexpr size_t HelperStackBytes = size_t{4} << 20;

struct Helper {
    pthread_t thread;
    int rotation; // where in the root moves after the best one it begins
    HelperEntry entry;
    Position pos;
    std::atomic<int64_t> nodes; // published by the helper, read by the main thread's reports
};

// Main thread only: helpers[0 .. helpersStarted) run; the node counts of
// helpers[0 .. helpersCounted) belong to the current or last search.
static Helper helpers[MaxThreads - 1];
static int helpersStarted = 0;
static int helpersCounted = 0;
static thread_local Helper* currentHelper = nullptr;

int ThreadLimit() {
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    return cores < 1 ? 1 : cores > MaxThreads ? MaxThreads : int(cores);
}

static void* HelperMain(void* arg) {
    Helper& helper = *static_cast<Helper*>(arg);
    currentHelper = &helper;
    pthread_setname_np(pthread_self(), "search helper"); // for ps, top and the tests
    searchHelper = true;
    searchReports = 0;
    searchMode = SearchInfinite;
    searchLimit = 0;
    pollCounter = 0;
    rootRotation = helper.rotation;
    helper.entry(helper.pos, int(&helper - helpers) + 1);
    HelperPoll(helper.pos);
    return nullptr;
}

void HelperPoll(const Position& pos) {
    currentHelper->nodes.store(uint32_t(pos.nodeCount), std::memory_order_relaxed);
}

void StartHelpers(const Position& pos, HelperEntry entry) {
    const int wanted = searchThreads - 1;
    helpersCounted = 0;
    if (wanted <= 0) return;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, HelperStackBytes);
    int started = 0;
    while (started < wanted) {
        Helper& helper = helpers[started];
        // Each helper begins at its own share of the list.
        helper.rotation = (started + 1) * (pos.rootMoveCount - 1) / searchThreads;
        helper.pos = pos;
        helper.entry = entry;
        helper.nodes.store(0, std::memory_order_relaxed);
        if (createThread(&helper.thread, &attr, HelperMain, &helper) != 0) break;
        ++started;
    }
    pthread_attr_destroy(&attr);
    helpersStarted = helpersCounted = started;
    if (started < wanted)
        if (searchNotice) searchNotice(NoticeThreadsShort, started + 1, wanted + 1);
}

void StopHelpers() {
    if (helpersStarted == 0) return;
    const int running = searchRunning;
    searchRunning = 0;
    for (int i = 0; i < helpersStarted; ++i) pthread_join(helpers[i].thread, nullptr);
    helpersStarted = 0;
    searchRunning = running;
}

bool HelpersRunning() { return helpersStarted > 0; }

int64_t NodesAllThreads(const Position& pos) {
    int64_t total = uint32_t(pos.nodeCount);
    for (int i = 0; i < helpersCounted; ++i)
        total += helpers[i].nodes.load(std::memory_order_relaxed);
    return total;
}
