// The strength limit: a rating on Stockfish 15.1's UCI_Elo scale (10 s + 0.1 s) turned into
// a smaller search and a choice among the near-best moves. The levels use the selective
// search whatever the Selective option says.
#pragma once

#include <cstdint>

inline constexpr int StrengthMinElo = 1000;
inline constexpr int StrengthMaxElo = 2000;
inline constexpr int StrengthDefaultElo = 1500;

// Read by the next search; a running one goes on as it began.
extern bool strengthLimited;
extern int strengthElo;

struct StrengthLevel {
    int32_t nodes; // the search ends after this many (0: no node limit)
    int depth;     // and after this depth
    int lines;     // the moves scored exactly, among which the move is chosen
    int spread;    // centipawns: a move this much worse is chosen e times less often
    int maxLoss;   // no move worse than the best by more than this is chosen
};
StrengthLevel LevelFor(int elo);

// While a limited search runs with more lines than were asked for: the lines it reports
// (0 when no limited search runs).
extern int strengthReportedLines;

// Index of the line to play among count lines scored best first; random with the level's
// spread, never beyond its largest loss.
int ChooseLine(const StrengthLevel& level, const int* scores, int count);
// The level of the running limited search.
extern StrengthLevel activeLevel;
