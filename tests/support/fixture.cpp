/*
 * Sets up tables and positions for tests and collects program output through a temporary file
 * shared by BeginCapture and EndCapture, which must be paired and not nested; RunUciLine wraps one
 * command in such a pair.
 */
#include "support/fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "board/tables.h"
#include "channels/io.h"
#include "frontend/frontend.h"
#include "frontend/startup.h"
#include "movegen/generate.h"
#include "search/hash.h"

void InitForTests() {
    // Seeded before InitHashKeys, so the keys are the same every run.
    std::srand(12345);
    InitStaticTables();
    InitHashKeys();
    AllocHash(8);
}

void SetFen(Position& pos, const std::string& fen) {
    std::vector<char> text(fen.begin(), fen.end());
    text.push_back('\0');
    char* rest = nullptr;
    // A failed assertion leaves only this function; the calling test runs on.
    ASSERT_EQ(ParseFen(pos, text.data(), &rest), 1) << fen;
}

static FILE* captureFile = nullptr;

void BeginCapture() {
    captureFile = std::tmpfile();
    outputOverride = captureFile;
}

std::string EndCapture() {
    // Detached before the file closes, so later output cannot reach a closed stream.
    outputOverride = nullptr;
    std::string out;
    if (!captureFile) return out;
    std::fflush(captureFile);
    std::rewind(captureFile);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, captureFile)) > 0) out.append(buf, n);
    std::fclose(captureFile);
    captureFile = nullptr;
    return out;
}

std::string TestDataDir() { return VOSSIK_TEST_DATA; }

std::string RunUciLine(Position& pos, const std::string& line) {
    uciMode = 1;
    BeginCapture();
    UciCommand(pos, line.c_str());
    std::string out = EndCapture();
    uciMode = 0;
    return out;
}

std::vector<Move> LegalMoves(Position& pos) {
    Move list[MaxMoves];
    // The three-argument overload returns the count, which marks the end of the copied range.
    return std::vector<Move>(list, list + LegalMoves(pos, list, DropKingCaptures));
}
