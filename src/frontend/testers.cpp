// The words testers use besides the protocol: "bench [DEPTH]", "go perft N", "d" (the
// board, its FEN and key) and "eval" (the evaluation report).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "channels/io.h"
#include "eval/eval.h"
#include "frontend/bench.h"
#include "frontend/frontend.h"
#include "movegen/generate.h"
#include "search/selective.h"

// Perft reads no input until it has counted everything, so it cannot be stopped: depth 8
// of a middlegame runs for hours.
static constexpr int PerftMaxDepth = 7;

// A whole number from min to max and nothing else; false leaves value alone.
static bool ReadDepth(const char* text, int min, int max, int& value) {
    while (*text == ' ' || *text == '\t') ++text;
    char* end = nullptr;
    // A number too big for long comes back as LONG_MAX or LONG_MIN, so the range test below
    // refuses it too. n stays a long until that test has passed, so the cast to int loses nothing.
    const long n = std::strtol(text, &end, 10);
    while (end != text && (*end == ' ' || *end == '\t')) ++end;
    // end == text means no digits were read, and a character left at end means more than a number:
    // "5 " gives 5, while "5x" and "5 6" are refused.
    if (end == text || *end || n < min || n > max) return false;
    value = int(n);
    return true;
}

// Splits the count by root move, one line for each and then the sum, so that a wrong total can be
// traced to the move that causes it.
static void PerftCommand(Position& pos, const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    int depth = 0;
    if (!ReadDepth(text, 1, PerftMaxDepth, depth)) {
        ReportError("uci", __LINE__,
                    "go perft '%.20s' refused: the depth is a number from 1 to %d (perft cannot "
                    "be stopped, and deeper counts run for hours)",
                    text, PerftMaxDepth);
        return;
    }
    Move legal[MaxMoves];
    const int count = LegalMoves(pos, legal, DropKingCaptures);
    uint64_t total = 0;
    for (int i = 0; i < count; ++i) {
        // At depth 1 the root move is itself the leaf, so it counts as 1 without being made.
        uint64_t nodes = 1;
        if (depth > 1) {
            UndoRecord undo;
            DoMove(pos, legal[i], undo);
            // Perft counts for the side that replies, so the turn passes after the move and is
            // handed back before UndoMove, in reverse order.
            SwitchSides(pos);
            nodes = Perft(pos, depth - 1);
            SwitchSides(pos);
            UndoMove(pos, undo);
        }
        char move[8];
        UciMoveText(pos, legal[i], move);
        Print("%s: %llu\n", move, (unsigned long long)nodes);
        total += nodes;
    }
    Print("\nNodes searched: %llu\n", (unsigned long long)total);
}

static void BoardCommand(const Position& pos) {
    char fen[128];
    FenText(pos, fen);
    ShowDiagram(pos);
    Print("Fen: %s\nKey: %016llX\n", fen, (unsigned long long)pos.hashKey);
}

static void BenchWord(const char* text) {
    const int standard = selectiveSearch ? BenchDefaultSelectiveDepth : BenchDefaultDepth;
    int depth = standard;
    while (*text == ' ' || *text == '\t') ++text;
    // Blanks alone count as no depth: "bench " runs at the standard one, but "bench 0" is refused.
    if (*text && !ReadDepth(text, 1, BenchMaxDepth, depth)) {
        ReportError("uci", __LINE__,
                    "bench '%.20s' refused: the depth is a number from 1 to %d (%d without one)",
                    text, BenchMaxDepth, standard);
        return;
    }
    BenchCommand(depth, selectiveSearch);
}

// Returns 1 when the line was one of these words, even if it was refused, and 0 when it is left to
// the caller. Whole words count: "benchmark" gives 0.
int TesterCommand(Position& pos, const char* text, bool searching) {
    const char* rest = nullptr;
    const char* word = nullptr;
    if (!std::strcmp(text, "d") || !std::strcmp(text, "eval")) {
        word = text;
    } else if (!std::strcmp(text, "bench") || !std::strncmp(text, "bench ", 6)) {
        word = "bench";
        // Points at the terminator or the blank after the word, so rest is a valid string either
        // way.
        rest = text + 5;
    } else if (!std::strcmp(text, "go perft") || !std::strncmp(text, "go perft ", 9)) {
        word = "go perft";
        rest = text + 8;
    } else {
        return 0;
    }
    if (searching) {
        ReportError("uci", __LINE__, "'%s' refused during a search: send it after bestmove", word);
        return 1;
    }
    if (!std::strcmp(word, "d"))
        BoardCommand(pos);
    else if (!std::strcmp(word, "eval"))
        Evaluate(pos, 1);
    else if (!std::strcmp(word, "bench"))
        BenchWord(rest);
    else
        PerftCommand(pos, rest);
    return 1;
}
