// The UCI dialect: identification, the command dispatcher, the go command and the
// input poll that runs inside a search.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/tables.h"
#include "channels/io.h"
#include "channels/platform.h"
#include "eval/eval.h"
#include "frontend/bench.h"
#include "frontend/frontend.h"
#include "frontend/report.h"
#include "movegen/generate.h"
#include "search/hash.h"
#include "search/search.h"
#include "search/selective.h"
#include "search/strength.h"
#include "search/threads.h"
#include "search/timeman.h"

// A go command is in progress (searching, or an infinite search waiting for "stop").
// Lines handled meanwhile must not touch the position or start a second search.
int searchActive = 0;
// The partner has ended the running go command ("stop", or a line deferred until after
// bestmove); no further line is read until the driver takes over again.
static int stopRequested = 0;

int32_t searchNodeCap = 0;

static bool StartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

static int32_t ClampToInt32(long long value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return int32_t(value);
}

void UciIdentify() {
    Print("\n");
    Print("id name Vossik (TK)\n");
    Print("id author Ivo Trask\n");
    AnnounceOptions();
    Print("uciok\n");
}

// ---------------------------------------------------------------------------------------
// The go command

// One blank-separated word of text at p, copied into word; p moves past it.
static bool NextWord(const char*& p, char* word, size_t capacity) {
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) return false;
    size_t n = 0;
    while (*p && *p != ' ' && *p != '\t') {
        if (n + 1 < capacity) word[n++] = *p;
        ++p;
    }
    word[n] = '\0';
    return true;
}

// The number after a limit word; a missing one counts as 0 and leaves the next word alone,
// so that "wtime btime 5000" still sees btime.
static long long NextNumber(const char*& p) {
    const char* at = p;
    while (*at == ' ' || *at == '\t') ++at;
    const char* digits = *at == '-' || *at == '+' ? at + 1 : at;
    if (*digits < '0' || *digits > '9') return 0;
    char word[32];
    if (!NextWord(p, word, sizeof word)) return 0;
    // Kept to 32 bits, so that the clock arithmetic cannot overflow.
    return ClampToInt32(std::strtoll(word, nullptr, 10));
}

static bool IsGoWord(const char* word) {
    static const char* const words[] = {"infinite",  "depth", "nodes",  "movetime",
                                        "wtime",     "btime", "winc",   "binc",
                                        "movestogo", "mate",  "ponder", "searchmoves"};
    for (const char* w : words)
        if (!std::strcmp(word, w)) return true;
    return false;
}

// The words of a go line in any order; every limit given applies, whichever is reached
// first ends the search. A line without one searches until "stop".
void ReadGoLimits(const Position& pos, const char* params, GoLimits& go) {
    go = GoLimits{};
    long long depth = 0, nodes = 0, moveTime = 0, mate = 0;
    bool depthGiven = false, nodesGiven = false, moveTimeGiven = false;
    long long clock[2] = {0, 0}, increment[2] = {0, 0}, movesToGo = 0;
    bool clockGiven[2] = {false, false}, infinite = false, inMoves = false;
    const char* p = params;
    char word[32];
    for (const char* at = p; NextWord(p, word, sizeof word); at = p) {
        if (inMoves && !IsGoWord(word)) {
            while (*at == ' ' || *at == '\t') ++at;
            if (go.moveWords < MaxMoves) {
                go.moveWord[go.moveWords] = at;
                go.moveWordLength[go.moveWords++] = int(p - at);
            }
            continue;
        }
        inMoves = false;
        if (!std::strcmp(word, "infinite")) {
            infinite = true;
        } else if (!std::strcmp(word, "depth")) {
            depth = NextNumber(p);
            depthGiven = true;
        } else if (!std::strcmp(word, "nodes")) {
            nodes = NextNumber(p);
            nodesGiven = true;
        } else if (!std::strcmp(word, "movetime")) {
            moveTime = NextNumber(p);
            moveTimeGiven = true;
        } else if (!std::strcmp(word, "wtime")) {
            clock[White] = NextNumber(p);
            clockGiven[White] = true;
        } else if (!std::strcmp(word, "btime")) {
            clock[Black] = NextNumber(p);
            clockGiven[Black] = true;
        } else if (!std::strcmp(word, "winc")) {
            increment[White] = NextNumber(p);
        } else if (!std::strcmp(word, "binc")) {
            increment[Black] = NextNumber(p);
        } else if (!std::strcmp(word, "movestogo")) {
            movesToGo = NextNumber(p);
        } else if (!std::strcmp(word, "mate")) {
            const long long n = NextNumber(p);
            mate = n < 1 ? 1 : n > MaxPly / 2 ? MaxPly / 2 : n;
        } else if (!std::strcmp(word, "ponder")) {
            go.ponder = true;
        } else if (!std::strcmp(word, "searchmoves")) {
            go.searchMoves = inMoves = true;
        }
    }
    if (infinite) {
        go.limits.mode = SearchInfinite;
        return;
    }
    const bool clocks = clockGiven[White] || clockGiven[Black];
    const int side = pos.sideToMove;
    // Only the other side's clock given: better that one than no limit at all.
    const int own = !clocks || clockGiven[side] ? side : side ^ 1;
    if (clocks) {
        go.clock = own == side;
        go.clockMs = clock[own];
        go.incrementMs = increment[own];
    }
    // A time of zero or less ends the search at the first poll.
    MoveTimeLimits(moveTimeGiven ? (moveTime < 0 ? 0 : moveTime) : -1, clocks, clock[own],
                   increment[own], movesToGo, pos.moveNumber, go.limits);
    const int64_t hard = go.limits.hardMs;
    go.limits.depth = depthGiven ? int32_t(depth < 0 ? 0 : depth) : -1;
    go.limits.mate = int32_t(mate);
    if (nodesGiven) {
        go.limits.mode = SearchNodes;
        go.limits.limit = int32_t(nodes);
    } else if (hard >= 0) {
        go.limits.mode = SearchTime;
        go.limits.limit = ClampToInt32(hard);
    } else if (depthGiven) {
        go.limits.mode = SearchDepth;
        go.limits.limit = int32_t(depth);
    } else if (mate > 0) {
        // Searching for a mate in N moves: 2N plies show any there is.
        go.limits.mode = SearchDepth;
        go.limits.limit = int32_t(2 * mate);
    } else {
        go.limits.mode = SearchInfinite;
    }
}

// The named moves that are legal go to the search; the others are reported in one line.
static void ChooseSearchMoves(const Position& pos, const GoLimits& go, const Move* legal,
                              int count) {
    searchMovesCount = 0;
    if (!go.searchMoves) return;
    if (go.moveWords == 0) {
        ReportError("uci", __LINE__, "searchmoves names no move, every move is searched");
        return;
    }
    char refused[200] = "";
    int refusedLength = 0;
    for (int w = 0; w < go.moveWords; ++w) {
        const char* word = go.moveWord[w];
        const int length = go.moveWordLength[w];
        Move found = 0;
        for (int i = 0; i < count && !found; ++i) {
            char text[8];
            UciMoveText(pos, legal[i], text);
            if (int(std::strlen(text)) == length && !std::strncmp(text, word, size_t(length)))
                found = legal[i];
        }
        bool known = false;
        for (int j = 0; j < searchMovesCount; ++j) known |= searchMoves[j] == found;
        if (found && !known) searchMoves[searchMovesCount++] = found;
        if (!found && refusedLength < int(sizeof refused) - 40)
            refusedLength += std::snprintf(refused + refusedLength, sizeof refused - refusedLength,
                                           " '%.*s'", length > 20 ? 20 : length, word);
    }
    if (refusedLength > 0)
        ReportError("uci", __LINE__, "searchmoves:%s not legal here, left out%s", refused,
                    searchMovesCount ? "" : "; every move is searched");
}

// The partner has gone: the search ends and the program after it, as on "quit".
static void EndOfInput(Position& pos) { UciCommand(pos, "quit"); }

// A ponder search runs without limits until "ponderhit" gives it those of its go line.
static int pondering = 0;
static SearchLimits ponderLimits;

static void PonderHit() {
    pondering = 0;
    if (strengthReportedLines > 0) return; // a limited search keeps its level's limits
    StartLimitsAtPonderhit(ponderLimits);
}

// An infinite or ponder search whose depth loop has ended by itself still answers only
// after "stop" (or "ponderhit", or a line that ends it the same way); the partner may go
// on talking meanwhile.
static void WaitForStop(Position& pos) {
    static char line[MaxLineLength];
    while (!stopRequested && (pondering || searchMode == SearchInfinite)) {
        if (ReadLine(line, sizeof line) < 0) {
            EndOfInput(pos);
            break;
        }
        TranscriptInput(line, true);
        UciCommand(pos, line);
    }
}

static void ApplyDeferredOptions();

// "bestmove", with the reply of the line when it is legal after the move.
static void PrintBestMove(Position& pos, Move move) {
    if (!move) {
        Print("bestmove (none)\n");
        return;
    }
    char text[8], reply[8];
    UciMoveText(pos, move, text);
    bool legalReply = false;
    if (ponderMove && MoveKindOf(move) != MoveKingCapture) {
        UndoRecord undo;
        DoMove(pos, move, undo);
        SwitchSides(pos);
        Move moves[MaxMoves];
        const int count = LegalMoves(pos, moves, KeepKingCaptures);
        for (int i = 0; i < count; ++i) legalReply |= moves[i] == ponderMove;
        SwitchSides(pos);
        UndoMove(pos, undo);
    }
    if (legalReply) {
        UciMoveText(pos, ponderMove, reply);
        Print("bestmove %s ponder %s\n", text, reply);
    } else {
        Print("bestmove %s\n", text);
    }
}

// The search of a go command is over: the terminal's line mode and the options that
// waited come back, and a UCI partner gets its bestmove once it may.
static bool keyMode = false;
static void AnswerBestMove(Position& pos, Move move) {
    if (keyMode) LeaveKeyMode();
    keyMode = false;
    ApplyDeferredOptions();
    if (uciMode != 1) return;
    WaitForStop(pos);
    PrintBestMove(pos, move);
}

int GoCommand(Position& pos, const char* params) {
    GoLimits go;
    ReadGoLimits(pos, params, go);
    ThinkingStarts();
    if (uciMode == 1 && go.clock) MeasureLag(pos.sideToMove, go.clockMs);
    stopRequested = 0;
    searchActive = 1;
    int score = 0;
    Move legal[MaxMoves];
    // A king capture counts: the partner's position has a king in check whose side is not
    // to move.
    const int legalCount = uciMode == 1 ? LegalMoves(pos, legal, KeepKingCaptures) : 1;
    if (uciMode == 1 && legalCount > 0) {
        ChooseSearchMoves(pos, go, legal, legalCount);
        const int lines = searchMovesCount > 0 ? searchMovesCount : legalCount;
        if (multiPV > lines)
            ReportError("uci", __LINE__, "MultiPV %d with %d moves to search: %d lines shown",
                        multiPV, lines, lines);
    }
    pondering = go.ponder;
    // A limited strength searches its small budget at once and then waits for ponderhit.
    if (go.ponder && !strengthLimited) {
        if (go.limits.mode == SearchInfinite)
            ReportError("uci", __LINE__, "go ponder without a clock: the search runs until stop");
        ponderLimits = go.limits;
        go.limits = SearchLimits{};
        go.limits.mode = SearchInfinite;
    }
    if (uciMode == 1 && legalCount == 0) {
        searchMode = go.limits.mode;
        pos.bestRootMove = 0;
        ponderMove = 0;
        if (IsAttacked(pos, pos.kingSquare[pos.sideToMove]))
            Print("info depth 0 score mate 0%s\n", showWdl ? " wdl 0 0 1000" : "");
        WaitForStop(pos);
        PrintBestMove(pos, Move(pos.bestRootMove));
    } else {
        // The console reads one key press as "stop"; only a terminal can deliver one.
        keyMode = uciMode == 0 && !stdinIsPipe;
        if (keyMode) EnterKeyMode();
        // A capped search is polled once the cap is reached (the search polls when its
        // counter passes PollInterval), so the cap ends it and a waiting line is still read.
        if (searchNodeCap > 0 && searchNodeCap <= PollInterval)
            pollCounter = PollInterval - searchNodeCap;
        SearchHooks hooks = reportHooks;
        hooks.bestMove = AnswerBestMove;
        score = Think(pos, go.limits, hooks);
    }
    if (uciMode == 1) RecordClockMove(go.clock ? pos.sideToMove : -1, go.clockMs, go.incrementMs);
    pondering = 0;
    searchMovesCount = 0;
    searchActive = 0;
    return score;
}

// ---------------------------------------------------------------------------------------
// Polling inside the search

void PollInput(Position& pos) {
    if (benchRunning) {
        // Neither a line nor the end of the input may stop a bench.
    } else if (uciMode == 1) {
        // Once the search has been told to end, later lines wait for the driver, so a
        // deferred command is never overwritten by the next line.
        if (searchRunning && InputWaiting()) {
            static char line[MaxLineLength];
            if (ReadLine(line, sizeof line) < 0) {
                EndOfInput(pos);
            } else {
                TranscriptInput(line, true);
                UciCommand(pos, line);
            }
        }
    } else if (stdinIsPipe) {
        // No key comes through a pipe: the next line ends an analysis instead (it is left
        // for the driver), and a partner that has gone ends any search.
        if (searchMode == SearchInfinite ? InputWaiting() : InputEnded()) searchRunning = 0;
    } else if (KeyWaiting()) {
        KeyRead();
        searchRunning = 0;
    }
    CheckTime();
    if (searchNodeCap > 0 && uint32_t(pos.nodeCount) >= uint32_t(searchNodeCap)) searchRunning = 0;
}

// ---------------------------------------------------------------------------------------
// The dispatcher

// The line waits in pendingCommand until the running go command has printed bestmove.
static void Defer(const char* line) {
    searchRunning = 0;
    stopRequested = 1;
    std::snprintf(pendingCommand, sizeof pendingCommand, "%s", line);
}

// Options set while helper threads search are applied once they have stopped: the
// helpers read the table and the settings without a lock.
static char deferredOptions[8][MaxLineLength];
static int deferredCount = 0;

static void DeferOption(const char* text) {
    if (deferredCount == int(sizeof deferredOptions / sizeof deferredOptions[0])) {
        ReportError("uci", __LINE__, "too many options during the search, '%.60s' is ignored",
                    text);
        return;
    }
    std::snprintf(deferredOptions[deferredCount++], MaxLineLength, "%s", text);
}

static void ApplyDeferredOptions() {
    for (int i = 0; i < deferredCount; ++i) SetOption(deferredOptions[i]);
    deferredCount = 0;
}

// The moves up to the first one refused: the later ones belong to a game that did not
// take place here, and would be played by the wrong side.
static void PlayMoves(Position& pos, char* text) {
    char* p = text;
    for (int number = 1;; ++number) {
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p) return;
        char* token = p;
        while (*p && *p != ' ' && *p != '\t') ++p;
        const bool last = !*p;
        *p = '\0';
        // gamePly stays a valid index of history: every later game move is made there.
        if (pos.gamePly + 1 >= MaxGamePlies) {
            ReportError("uci", __LINE__,
                        "game history full (%d plies), moves from '%s' on are ignored", pos.gamePly,
                        token);
            return;
        }
        char reason[ParseReasonSize];
        const Move move = ParseMove(pos, token, reason);
        bool made = false;
        if (move) {
            UndoRecord& undo = pos.history[pos.gamePly];
            DoMove(pos, move, undo);
            // A move that leaves its own king attacked would hand the search a king to take.
            made = MadeMoveIsLegal(pos, move);
            if (made) {
                PassGameMove(pos);
                ++gamePliesPlayed;
            } else {
                UndoMove(pos, undo);
                std::snprintf(reason, sizeof reason, "it leaves the king in check");
            }
        }
        if (!made) {
            ReportError("uci", __LINE__,
                        "erroneous move in 'position' command: move %d '%.20s'%s%s%s, it and the "
                        "moves after it are not played",
                        number, token, reason[0] ? " (" : "", reason, reason[0] ? ")" : "");
            return;
        }
        if (last) return;
        ++p;
    }
}

static void PositionCommand(Position& pos, char* text) {
    char* rest = nullptr;
    if (StartsWith(text, "fen ")) {
        const char* refusal = nullptr;
        if (!SetUpFromFen(pos, text + 4, &rest, &refusal)) {
            if (refusal) ReportError("uci", __LINE__, "%s", refusal);
            return;
        }
    } else if (StartsWith(text, "startpos")) {
        NewGame(pos);
        rest = text + 8;
    } else {
        ReportError("uci", __LINE__, "erroneous position statement!");
        return;
    }
    gamePliesPlayed = 0;
    if (!rest) return;
    while (*rest == ' ' || *rest == '\t') ++rest;
    if (StartsWith(rest, "moves ")) PlayMoves(pos, rest + 6);
}

void UciCommand(Position& pos, const char* line) {
    // One copy per level: the call from inside a search must not overwrite the line of
    // the call that started it. The line may be pendingCommand itself.
    static char copies[2][MaxLineLength];
    static int level = 0;
    if (level >= 2) return;
    std::snprintf(copies[level], MaxLineLength, "%s", line);
    char* text = TrimCommand(copies[level]);
    pendingCommand[0] = '\0';
    ++level;

    if (TesterCommand(pos, text, searchActive)) {
        // answered, or refused while searching
    } else if (!std::strcmp(text, "isready")) {
        Print("readyok\n");
    } else if (!std::strcmp(text, "stop")) {
        searchRunning = 0;
        pondering = 0;
        if (searchActive) stopRequested = 1;
    } else if (!std::strcmp(text, "ponderhit")) {
        if (pondering)
            PonderHit();
        else
            ReportError("uci", __LINE__, "ponderhit without a ponder search, ignored");
    } else if (!std::strcmp(text, "quit")) {
        if (searchActive)
            Defer(text);
        else
            EngineSettings[SettingKeepRunning] = 0;
    } else if (StartsWith(text, "setoption name ")) {
        if (HelpersRunning())
            DeferOption(text + 15);
        else
            SetOption(text + 15);
    } else if (!std::strcmp(text, "go") || StartsWith(text, "go ")) {
        if (searchActive) {
            Defer(text);
        } else {
            GoCommand(pos, text + 2);
        }
    } else if (StartsWith(text, "position ")) {
        if (searchActive)
            Defer(text);
        else
            PositionCommand(pos, text + 9);
    }
    --level;
}
