// Driver, console dialect, UCI dialect, go command and notation.
#pragma once

#include "board/position.h"
#include "frontend/io.h"
#include "search/search.h"

extern char pendingCommand[MaxLineLength];
extern const unsigned char pieceGlyph[8];

// Notation.
Move ParseMove(const Position& pos, const char* text);
// Returns 1 and the text after the sixth field (or nullptr) in rest; 0 when the FEN
// cannot be played (the position is then as it was).
int ParseFen(Position& pos, char* text, char** rest);
void MAROPrintMove(Move move);
// A game from a FEN for either dialect: ParseFen, then the engine's own refusals. Returns 1
// when set up; 0 when refused, the position as it was and *refusal the reason to report
// (nullptr when ParseFen has reported it).
int SetUpFromFen(Position& pos, char* text, char** rest, const char** refusal);
// UCI coordinates with the promotion letter, into buf (at least 6 bytes).
void UciMoveText(Move move, char* buf);

// Dialects.
void UciIdentify();
void UciCommand(Position& pos, const char* line);
int GoCommand(Position& pos, const char* params);
// A go line read: the search mode and limit with the limits that come on top of them.
struct GoLimits {
    int mode = SearchNone;
    int32_t limit = 0;
    SearchLimits extra;
    bool ponder = false;
    bool clock = false; // the side to move's clock was given, clockMs and incrementMs
    int64_t clockMs = 0, incrementMs = 0;
    bool searchMoves = false; // the words after "searchmoves", not yet checked
    int moveWords = 0;
    const char* moveWord[MaxMoves];
    int moveWordLength[MaxMoves];
};
// The go words in any order (a clock becomes soft and hard move times).
void ReadGoLimits(const Position& pos, const char* params, GoLimits& go);
void PollInput(Position& pos);
// "bench [DEPTH]", "go perft N", "d" and "eval": 1 when text is one of them (answered, or
// refused while searching), 0 for any other line.
int TesterCommand(Position& pos, const char* text, bool searching);
// Every search ends after about this many nodes (0 = no cap; the fuzzer's).
extern int32_t searchNodeCap;
// "setoption name Hash" refuses more megabytes than this (0 = the machine's memory).
extern int64_t hashLimitMB;
int AnnounceGameEnd(Position& pos);
// Plies played since the game was set up (NewGame or FEN): the console takes back no more.
extern int gamePliesPlayed;

// Console.
// The person's colour; the engine plays the other one.
extern int humanColour;
// The console's own choices back to those of a new run: the person plays White and no
// game is saved unasked.
void ResetConsole();
void ShowBoard(const Position& pos);
// The board diagram alone, with the check box (no prompt).
void ShowDiagram(const Position& pos);
// One cycle of the main loop for an already read line (tests drive it directly).
void HandleLine(Position& pos, const char* line);
int RunDriver(Position& pos); // start-up after InitTables through shutdown

// Saved games. The side to move's legal moves into list (MaxMoves); returns their count.
int LegalMoves(Position& pos, Move* list);
// Standard algebraic notation of a legal move of the side to move, with "+" or "#"; buf
// holds at least 16 bytes.
void SanText(Position& pos, Move move, char* buf);
// The FEN of the position, into buf (at least 100 bytes).
void FenText(const Position& pos, char* buf);
// The game since it was set up (the last gamePliesPlayed plies) as PGN into path; the
// person plays personColour. Returns 0, with errno set, when the file cannot be written.
int SavePgn(const Position& pos, const char* path, int personColour, const char* result);
// Off, SavePgn writes nothing (the fuzzer drives ".p" with arbitrary paths).
extern bool pgnFilesAllowed;
