// Vossik: a console chess engine speaking UCI and the MARO console dialect.
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "board/tables.h"
#include "channels/io.h"
#include "frontend/bench.h"
#include "frontend/frontend.h"
#include "frontend/startup.h"

// Turns the command line into a bench run, a printed text or the interactive engine. main hands a
// command line whose first argument is "bench" to BenchRun, and otherwise takes its arguments in
// order before RunDriver gets the position. Both paths pass their position through InitTables
// before handing on. Exit code 2 means the arguments were refused.
static constexpr char versionText[] = "Vossik Chess Engine(TK) 1.0\n";

static constexpr char usage[] =
    "Usage: vossik [--no-transcript]\n"
    "       vossik bench [--selective] [DEPTH]\n"
    "       vossik --help | --version\n"
    "\n"
    "Plays chess on standard input and output: a board diagram and moves for a person at\n"
    "the console, UCI for chess GUIs after the line \"uci\". Every line read and written\n"
    "is logged in main.out in the working directory (main-PID.out while another engine\n"
    "holds main.out).\n"
    "\n"
    "  bench            search the bench positions to DEPTH (6, selective 14) and print\n"
    "                   the node total (\"Nodes searched\") and the speed; no transcript\n"
    "  --no-transcript  write no transcript\n"
    "  --help           print this text and exit\n"
    "  --version        print the version and exit\n";

// "vossik bench [--selective] [DEPTH]": the bench signature and speed, as testers run it.
static int BenchRun(int argc, char** argv) {
    int arg = 2;
    bool selective = false;
    if (arg < argc && !std::strcmp(argv[arg], "--selective")) {
        selective = true;
        ++arg;
    }
    int depth = selective ? BenchDefaultSelectiveDepth : BenchDefaultDepth;
    if (arg < argc) {
        char* end = nullptr;
        const long n = std::strtol(argv[arg], &end, 10);
        // Refuses text without digits, trailing characters as in "6x" and depths outside the
        // range; an overflowing number fails too, since strtol then returns LONG_MAX or LONG_MIN.
        // A further argument is refused as well: "bench 6 7" names 7 in the report, "bench 6x 7"
        // names 6x.
        const bool bad = end == argv[arg] || *end || n < 1 || n > BenchMaxDepth;
        if (bad || arg + 1 < argc) {
            // Set before the report and the usage text, so that Print sends them to standard error
            // and not into the bench output.
            outputOverride = stderr;
            ReportError("main", __LINE__, "bench takes one depth from 1 to %d, not '%s'\n",
                        BenchMaxDepth, argv[bad ? arg : arg + 1]);
            Print("%s", usage);
            return 2;
        }
        depth = int(n);
    }
    static Position pos;
    InitTables(pos);
    return BenchCommand(depth, selective) ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc >= 2 && !std::strcmp(argv[1], "bench")) return BenchRun(argc, argv);
    // Arguments act as they are met: "--help" before an unknown word exits with 0, after it the
    // run has already ended with 2.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help")) {
            Print("%s", usage);
            return 0;
        }
        if (!std::strcmp(argv[i], "--version")) {
            Print("%s", versionText);
            return 0;
        }
        if (!std::strcmp(argv[i], "--no-transcript")) {
            SetTranscriptOn(false);
            continue;
        }
        outputOverride = stderr;
        ReportError("main", __LINE__, "unknown argument '%s'\n", argv[i]);
        Print("%s", usage);
        return 2;
    }
    std::srand(unsigned(std::time(nullptr)));
    static Position pos; // the one position of the run
    InitTables(pos);
    return RunDriver(pos);
}
