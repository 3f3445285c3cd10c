// Driver, console dialect, UCI dialect, go command and notation.
#pragma once

#include "board/position.h"
#include "channels/io.h"
#include "search/search.h"

extern char pendingCommand[MaxLineLength];

// Notation.
// With reason (ParseReasonSize bytes) a refusal is not reported: its message, or an empty
// text for a refusal without one, is left there.
constexpr int ParseReasonSize = 200;
Move ParseMove(const Position& pos, const char* text, char* reason = nullptr);
// A go command is in progress (searching, or an infinite search waiting for "stop").
extern int searchActive;
// UCI_Chess960: FENs with rook files, castling written as the king taking its rook.
extern bool chess960;
// Returns 1 and the text after the sixth field (or nullptr) in rest; 0 when the FEN
// cannot be played (the position is then as it was).
int ParseFen(Position& pos, char* text, char** rest);
void MAROPrintMove(Move move);
// A game from a FEN for either dialect: ParseFen, then the engine's own refusals. Returns 1
// when set up; 0 when refused, the position as it was and *refusal the reason to report
// (nullptr when ParseFen has reported it).
int SetUpFromFen(Position& pos, char* text, char** rest, const char** refusal);
// UCI coordinates with the promotion letter, into buf (at least 6 bytes); castling as the
// king taking its rook in Chess960.
void UciMoveText(const Position& pos, Move move, char* buf);

// Dialects.
// The command of a line: the blanks, tabs and carriage returns around it cut off in place.
// Returns its first character.
char* TrimCommand(char* line);
void UciIdentify();
// The options: the "uci" block's option lines, and a "setoption name" line's rest.
void AnnounceOptions();
void SetOption(const char* text);
void UciCommand(Position& pos, const char* line);
int GoCommand(Position& pos, const char* params);
// A go line read: the search mode and limit with the limits that come on top of them.
struct GoLimits {
    SearchLimits limits;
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

// Saved games. Standard algebraic notation of a legal move of the side to move, with "+" or "#";
// buf holds at least 16 bytes.
void SanText(Position& pos, Move move, char* buf);
// The FEN of the position, into buf (at least 100 bytes).
void FenText(const Position& pos, char* buf);
// The game since it was set up (the last gamePliesPlayed plies) as PGN into path; the
// person plays personColour. Returns 0, with errno set, when the file cannot be written; a
// file already there is then as it was and nothing else is left behind.
int SavePgn(const Position& pos, const char* path, int personColour, const char* result);
// Off, SavePgn writes nothing (the fuzzer drives ".p" with arbitrary paths).
extern bool pgnFilesAllowed;
