// Shared helpers for the C++ tests.
#pragma once

#include <string>
#include <vector>

#include "board/position.h"

// Builds the tables (fixed random seed), allocates a small hash table.
void InitForTests();
// Sets pos from a FEN; fails the test when the FEN is refused.
void SetFen(Position& pos, const std::string& fen);
// Everything Print and ReportError write while the capture runs.
void BeginCapture();
std::string EndCapture();
// Runs one UCI line as the driver does (replaying nothing) and returns its output.
std::string RunUciLine(Position& pos, const std::string& line);
// Directory of the committed test data (perft reference counts and the like).
std::string TestDataDir();
// The moves of the side to move that do not leave its king attacked.
std::vector<Move> LegalMoves(Position& pos);
