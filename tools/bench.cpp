// vossik-bench [--selective] [depth]: searches the bench positions to a fixed depth and
// prints the node total, which is the same on every run and every machine, and the speed.
// --selective runs the selective search, which has a signature of its own; --network the
// selective search with the shipped network as its evaluation, a third signature.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/tables.h"
#include "eval/network.h"
#include "frontend/bench.h"
#include "frontend/startup.h"
#include "search/hash.h"
#include "search/search.h"
#include "search/selective.h"

int main(int argc, char** argv) {
    int arg = 1;
    if (arg < argc && !std::strcmp(argv[arg], "--selective")) {
        selectiveSearch = 1;
        ++arg;
    }
    if (arg < argc && !std::strcmp(argv[arg], "--network")) {
        evalNetwork = 1;
        selectiveSearch = 1;
        ++arg;
    }
    const int depth = arg < argc        ? std::atoi(argv[arg++])
                      : selectiveSearch ? BenchDefaultSelectiveDepth
                                        : BenchDefaultDepth;
    if (depth < 1 || depth > BenchMaxDepth || arg < argc) {
        std::fprintf(stderr, "usage: vossik-bench [--selective | --network] [depth 1..60]\n");
        return 2;
    }
    static Position pos;
    std::srand(BenchSeed); // the keys, and so the signature, are the same every run
    InitStaticTables();
    InitHashKeys();
    if (!AllocHash(BenchHashMB)) return 1;

    const int64_t start = ClockMs();
    const int64_t nodes = RunBench(pos, depth, 1);
    const int64_t elapsed = ClockMs() - start;
    std::printf("Nodes: %" PRId64 "\n", nodes);
    std::printf("Time: %" PRId64 " ms\n", elapsed);
    std::printf("NPS: %" PRId64 "\n", elapsed > 0 ? nodes * 1000 / elapsed : 0);
    return 0;
}
