// vossik-perft [--chess960] [--divide] DEPTH [FEN]: leaf count of the legal move tree,
// computed with the engine's own generators, make/unmake and attack test. With --chess960
// the FEN may name castling rooks by file, and divide writes castling as the king taking
// its rook.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/tables.h"
#include "channels/io.h"
#include "frontend/frontend.h"
#include "frontend/startup.h"
#include "movegen/generate.h"

namespace {

// The largest depth accepted; far beyond anything that finishes.
constexpr int MaxPerftDepth = 64;

int Usage(const char* why) {
    std::fprintf(
        stderr, "vossik-perft: %s\nusage: vossik-perft [--chess960] [--divide] DEPTH [FEN]\n", why);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    int arg = 1;
    bool divide = false;
    if (arg < argc && std::strcmp(argv[arg], "--chess960") == 0) {
        chess960 = true;
        ++arg;
    }
    if (arg < argc && std::strcmp(argv[arg], "--divide") == 0) {
        divide = true;
        ++arg;
    }
    if (arg >= argc) return Usage("no depth given");
    char* end = nullptr;
    const long depth = std::strtol(argv[arg], &end, 10);
    if (end == argv[arg] || *end || depth < 0 || depth > MaxPerftDepth)
        return Usage("the depth must be a whole number from 0 to 64");
    ++arg;

    std::srand(12345);
    InitStaticTables();
    InitHashKeys();
    static Position pos; // too large for the stack
    NewGame(pos);

    if (arg < argc) {
        std::string fen;
        for (; arg < argc; ++arg) {
            if (!fen.empty()) fen += ' ';
            fen += argv[arg];
        }
        char* rest = nullptr;
        // The reader's own messages go to stderr too: stdout carries only the counts.
        outputOverride = stderr;
        const int read = ParseFen(pos, fen.data(), &rest);
        outputOverride = nullptr;
        if (!read) {
            std::fputc('\n', stderr);
            return Usage("the FEN cannot be played");
        }
    }

    const auto start = std::chrono::steady_clock::now();
    uint64_t nodes = 0;
    if (depth == 0) {
        nodes = 1;
    } else if (divide) {
        Move list[MaxMoves];
        const int n = LegalMoves(pos, list, DropKingCaptures);
        UndoRecord undo;
        for (int i = 0; i < n; ++i) {
            uint64_t count = 1;
            if (depth > 1) {
                DoMove(pos, list[i], undo);
                SwitchSides(pos);
                count = Perft(pos, int(depth) - 1);
                SwitchSides(pos);
                UndoMove(pos, undo);
            }
            char text[8];
            UciMoveText(pos, list[i], text);
            std::printf("%s: %llu\n", text, static_cast<unsigned long long>(count));
            nodes += count;
        }
    } else {
        nodes = Perft(pos, int(depth));
    }
    const auto elapsed =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

    std::printf("Nodes: %llu\n", static_cast<unsigned long long>(nodes));
    std::fflush(stdout);
    std::fprintf(stderr, "Time: %.0f ms\nNPS: %.0f\n", elapsed,
                 elapsed > 0 ? double(nodes) * 1000.0 / elapsed : 0.0);
    return 0;
}
