// The bench: a fixed search over varied positions whose node total is a signature of
// the search and the evaluation.
#include "frontend/bench.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "board/tables.h"
#include "channels/io.h"
#include "frontend/frontend.h"
#include "search/hash.h"
#include "search/search.h"
#include "search/selective.h"
#include "search/strength.h"
#include "search/threads.h"

// Openings, middlegames with tactics, endgames; the first seven are the perft set.
static const char* const benchPositions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P3/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "rnbqkb1r/pp1p1ppp/4pn2/2p5/2PP4/2N5/PP2PPPP/R1BQKBNR w KQkq - 0 4",
    "r1bqkbnr/pppp1ppp/2n5/4p3/3PP3/5N2/PPP2PPP/RNBQKB1R b KQkq d3 0 3",
    "r3k2r/2pb1ppp/2pp1q2/p7/1nP1B3/1P2P3/P2N1PPP/R2QK2R w KQkq a6 0 14",
    "4rrk1/2p1b1p1/p1p3q1/4p3/2P2n1p/1P1NR2P/PB3PP1/3R1QK1 b - - 2 24",
    "r3qbrk/6p1/2b2pPp/p3pP1Q/PpPpP2P/3P1B2/2PB3K/R5R1 w - - 16 42",
    "6k1/1R3p2/6p1/2Bp3p/3P2q1/P7/1P2rQ1K/5R2 b - - 4 44",
    "7r/2p3k1/1p1p1qp1/1P1Bp3/p1P2r1P/P7/4R3/Q4RK1 w - - 0 36",
    "r1bq1rk1/pp2b1pp/n1pp1n2/3P1p2/2P1p3/2N1P2N/PP2BPPP/R1BQ1RK1 b - - 2 10",
    "3r3k/2r4p/1p1b3q/p4P2/P2Pp3/1B2P3/3BQ1RP/6K1 w - - 3 87",
    "r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "4q1bk/6b1/7p/p1p4p/PNPpP2P/KN4P1/3Q4/4R3 b - - 0 37",
    "2q3r1/1r2pk2/pp3pp1/2pP3p/P1Pb1BbP/1P4Q1/R3NPP1/4R1K1 w - - 2 34",
    "1r2r2k/1b4q1/pp5p/2pPp1p1/P3Pn2/1P1B1Q1P/2R3P1/4BR1K b - - 1 37",
    "r3kbbr/pp1n1p1P/3ppnp1/q5N1/1P1pP3/P1N1B3/2P1QP2/R3KB1R b KQkq b3 0 17",
    "1r4k1/4ppb1/2n1b1qp/pB4p1/1n1BP1P1/7P/2PNQPK1/3RN3 w - - 8 29",
    "3r4/ppq1ppkp/4bnp1/2pN4/2P1P3/1P4P1/PQ3PBP/R4K2 b - - 2 20",
    "5rr1/4n2k/4q2P/P1P2n2/3B1p2/4pP2/2N1P3/1RR1K2Q w - - 1 49",
    "r1bbk1nr/pp3p1p/2n5/1N4p1/2Np1B2/8/PPP2PPP/2KR1B1R w kq - 0 13",
    "r1bq1rk1/ppp1nppp/4n3/3p3Q/3P4/1BP1B3/PP1N2PP/R4RK1 w - - 1 16",
    "4r1k1/r1q2ppp/ppp2n2/4P3/5Rb1/1N1BQ3/PPP3PP/R5K1 w - - 1 17",
    "2rqkb1r/ppp2p2/2npb1p1/1N1Nn2p/2P1PP2/8/PP2B1PP/R1BQK2R b KQ - 0 11",
    "r1bq1r1k/b1p1npp1/p2p3p/1p6/3PP3/1B2NN2/PP3PPP/R2Q1RK1 w - - 1 16",
    "3r1rk1/p5pp/bpp1pp2/8/q1PP1P2/b3P3/P2NQRPP/1R2B1K1 b - - 6 22",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
    "8/8/1p2k1p1/3p3p/1p1P1P1P/1P2PK2/8/8 w - - 3 54",
    "8/6pk/2b1Rp2/3r4/1R1B2PP/P5K1/8/2r5 b - - 16 42",
    "8/p2B4/PkP5/4p1pK/4Pb1p/5P2/8/8 w - - 29 68",
    "1r5k/2pq2p1/3p3p/p1pP4/4QP2/PP1R3P/6PK/8 w - - 1 51",
    "8/8/8/8/5kp1/P7/8/1K1N4 w - - 0 1",
    "8/8/1P6/5pr1/8/4R3/7k/2K5 w - - 0 1",
    "8/2p4P/8/kr6/6R1/8/8/1K6 w - - 0 1",
    "8/R7/2q5/8/6k1/8/1P5p/K6R w - - 0 124",
};

// Searches each position to the given depth from a cleared state and returns the summed node
// count. Callers must set the keys, thread count and search mode beforehand, as BenchCommand does,
// for the total to be comparable between runs.
int64_t RunBench(Position& pos, int depth, int verbose) {
    const int reports = searchReports;
    searchReports = 0;
    // A bench reads no input: lines that come meanwhile wait for the engine after it.
    benchRunning = true;
    int64_t total = 0;
    int index = 0;
    for (const char* fen : benchPositions) {
        ++index;
        char text[128];
        // ParseFen takes a writable buffer and an end pointer, so it gets a copy of the constant
        // string.
        std::snprintf(text, sizeof text, "%s", fen);
        char* rest = nullptr;
        NewGame(pos); // killers and root scores start afresh
        ResetSelective();
        if (!ParseFen(pos, text, &rest)) {
            ReportError("bench", __LINE__, "bad position %d\n", index);
            // A position that fails to parse adds no nodes but keeps its number, and the loop goes
            // on so that the flags below are still restored.
            continue;
        }
        // Entries left by the previous position could cut this search short and make its count
        // depend on the order of the list.
        ClearHash();
        pollCounter = 0;
        Think(pos, {SearchDepth, depth});
        // The cast keeps a count above 2147483647 from being added as a negative number.
        total += uint32_t(pos.nodeCount);
        if (verbose) Print("Position %2d: %10d nodes  %s\n", index, pos.nodeCount, fen);
    }
    searchReports = reports;
    benchRunning = false;
    return total;
}

bool benchRunning = false;

// Saves the global state, runs the bench under fixed conditions, then puts everything back.
// Returns 1 if the bench ran and 0 if its hash table could not be allocated; trouble in restoring
// the old table size is reported but does not change the result.
int BenchCommand(int depth, bool selective) {
    // The engine's keys and settings, given back after the bench.
    static uint64_t savedPieceKeys[2][7][64], savedCastleKeys[2][4], savedEpKeys[64];
    static uint64_t savedFileKeys[2][2][8];
    // Sizes are taken from the live arrays, so the saved copies must keep the same dimensions.
    // Being static, they allow one bench at a time.
    std::memcpy(savedFileKeys, castleFileKeys, sizeof castleFileKeys);
    std::memcpy(savedPieceKeys, pieceKeys, sizeof pieceKeys);
    std::memcpy(savedCastleKeys, castleKeys, sizeof castleKeys);
    std::memcpy(savedEpKeys, epKeys, sizeof epKeys);
    const uint64_t savedSideKey = sideKey;
    const int savedSelective = selectiveSearch, savedThreads = searchThreads;
    const int savedLines = multiPV;
    const bool savedLimited = strengthLimited;
    const int hashMB = EngineSettings[SettingHashSizeMB];

    int done = 1;
    // The table is reallocated only when its size differs. On failure the run is skipped, but the
    // restoring code below still executes.
    if (hashMB != BenchHashMB && !AllocHash(BenchHashMB)) {
        ReportError("bench", __LINE__, "no room for the bench's %d MB table", BenchHashMB);
        done = 0;
    }
    if (done) {
        // Seeding must come before InitHashKeys, so that whatever it draws from std::rand repeats
        // from run to run.
        std::srand(BenchSeed);
        InitHashKeys();
        selectiveSearch = selective;
        // One thread, because threads sharing a hash table make the node count vary with their
        // timing. One line and full strength likewise keep the user's settings out of the
        // signature.
        searchThreads = 1;
        multiPV = 1;
        strengthLimited = false;
        static Position pos; // the engine's own position stays as it is
        const int64_t start = ClockMs();
        const int64_t nodes = RunBench(pos, depth, 1);
        const int64_t elapsed = ClockMs() - start;
        Print("Nodes searched: %lld\n", (long long)nodes);
        // Time is in milliseconds, so 3000000 nodes in 1500 ms print as 2000000. A run too short
        // to measure prints 0 instead of dividing by zero.
        Print("Nodes/second: %lld\n", (long long)(elapsed > 0 ? nodes * 1000 / elapsed : 0));
    }

    // The keys must all come back together: positions hashed before the bench hold values built
    // from them, and incremental changes with other keys would no longer match.
    std::memcpy(castleFileKeys, savedFileKeys, sizeof castleFileKeys);
    std::memcpy(pieceKeys, savedPieceKeys, sizeof pieceKeys);
    std::memcpy(castleKeys, savedCastleKeys, sizeof castleKeys);
    std::memcpy(epKeys, savedEpKeys, sizeof epKeys);
    sideKey = savedSideKey;
    // Ends the fixed sequence started for the bench, which later calls to std::rand would
    // otherwise continue.
    std::srand(unsigned(std::time(nullptr)));
    selectiveSearch = savedSelective;
    searchThreads = savedThreads;
    multiPV = savedLines;
    strengthLimited = savedLimited;
    // Entries under the bench's keys would only be found by chance: none are kept.
    if (done && hashMB != BenchHashMB && !AllocHash(hashMB)) {
        // The old size could not be had again, so the setting is changed to name the bench's size.
        EngineSettings[SettingHashSizeMB] = BenchHashMB;
        ReportError("bench", __LINE__, "no room for the %d MB table again, it stays at %d MB",
                    hashMB, BenchHashMB);
    }
    // Needed even when no reallocation took place: with equal sizes the table is the one the bench
    // has just filled.
    ClearHash();
    ResetSelective();
    return done;
}
