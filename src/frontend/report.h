// The search's progress reports: the console tables and the UCI info lines, which the
// search calls through its hooks.
#pragma once

#include "board/position.h"

#include "search/search.h"

// The reports and the input poll as the search's hooks (no bestMove hook: the go
// command adds its own).
extern const SearchHooks reportHooks;
// The search's notices become error reports.
void InstallNotices();

// UCI_ShowWDL: every info line with a score carries "wdl W D L" (per mille).
extern bool showWdl;

void PrintDepthBanner(int depth);
void ReportSearchEnded();
// A root move that raised the best score (or entered the reported lines): its console
// line, or its "info currmove" line.
void ReportRootMove(const Position& pos, int index, int depth, int score, const Move* line,
                    int length);
// The end of a depth with one line: the console summary, or the UCI depth line. beta is
// the window's upper edge: a best score equal to it is only a lower bound.
void ReportDepth(const Position& pos, int depth, int best, int beta, Move bestMove, int length,
                 int shown);
// Line rank (from 1) of a depth searched for several lines; its score is exact.
void ReportLine(const Position& pos, int depth, int rank, int score, const Move* line, int shown);
// A new search: no depth line given yet.
void ResetReports();
// A search stopped inside a depth: how far it came.
void ReportSearchStopped(const Position& pos, int depth);
