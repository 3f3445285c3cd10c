// Vossik: a console chess engine speaking UCI and the MARO console dialect.
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "board/tables.h"
#include "channels/io.h"
#include "frontend/frontend.h"
#include "frontend/startup.h"

static constexpr char versionText[] = "Vossik Chess Engine(TK) 1.0\n";

static constexpr char usage[] =
    "Usage: vossik [--no-transcript]\n"
    "       vossik --help | --version\n"
    "\n"
    "Plays chess on standard input and output: a board diagram and moves for a person at\n"
    "the console, UCI for chess GUIs after the line \"uci\". Every line read and written\n"
    "is logged in main.out in the working directory (main-PID.out while another engine\n"
    "holds main.out).\n"
    "\n"
    "  --no-transcript  write no transcript\n"
    "  --help           print this text and exit\n"
    "  --version        print the version and exit\n";

int main(int argc, char** argv) {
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
