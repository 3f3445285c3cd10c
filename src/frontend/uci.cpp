// The UCI dialect: identification, the command dispatcher, the go command and the
// input poll that runs inside a search.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "board/tables.h"
#include "eval/eval.h"
#include "eval/network.h"
#include "frontend/frontend.h"
#include "frontend/io.h"
#include "frontend/platform.h"
#include "movegen/generate.h"
#include "search/hash.h"
#include "search/search.h"
#include "search/selective.h"
#include "search/threads.h"

// A go command is in progress (searching, or an infinite search waiting for "stop").
// Lines handled meanwhile must not touch the position or start a second search.
static int searchActive = 0;
// The partner has ended the running go command ("stop", or a line deferred until after
// bestmove); no further line is read until the driver takes over again.
static int stopRequested = 0;

int32_t searchNodeCap = 0;
int64_t hashLimitMB = 0;

// Tunable values are kept within this: far beyond any sensible value, but small enough
// that no score arithmetic on them can overflow.
constexpr long long SettingLimit = 1000000;

// A clock search leaves this much of the clock unused for the partner's overhead.
constexpr int64_t ClockSafetyMs = 50;

static bool StartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

static int32_t ClampToInt32(long long value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return int32_t(value);
}

// Only announced: "go ponder" is searched whatever the partner has set here.
static bool ponderOption = false;

void UciIdentify() {
    Print("\n");
    Print("id name Vossik (TK)\n");
    Print("id author Ivo Trask\n");
    Print("option name Hash type spin default 32 min 8 max 512\n");
    Print("option name Threads type spin default 1 min 1 max %d\n", ThreadLimit());
    Print("option name FirstAspirationWindow type spin default %d min 0 max 250\n",
          EngineSettings[SettingFirstAspirationWindow]);
    Print("option name SecondAspirationWindow type spin default %d min 0 max 250\n",
          EngineSettings[SettingSecondAspirationWindow]);
    Print("option name KingSafetyCare1 type spin default %d min 0 max 200\n",
          EngineSettings[SettingKingSafetyCare1]);
    Print("option name KingSafetyCare2 type spin default %d min 0 max 200\n",
          EngineSettings[SettingKingSafetyCare2]);
    Print("option name KingSafetyUpperLimit type spin default %d min 0 max 1500\n",
          EngineSettings[SettingKingSafetyUpperLimit]);
    Print("option name Clear Hash type button\n");
    Print("option name Ponder type check default %s\n", ponderOption ? "true" : "false");
    Print("option name MultiPV type spin default %d min 1 max %d\n", multiPV, MaxMultiPV);
    Print("option name Transcript type check default true\n");
    Print("option name Selective type check default false\n");
    Print("option name EvalNetwork type check default false\n");
    Print("option name EvalFile type string default <built-in>\n");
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

// What the partner charges for a move beyond the engine's own think time (its lag), as
// measured from one clock of the side to the next.
static int64_t moveLagMs = 0;
static struct {
    int side = -1;
    int64_t clock = 0, increment = 0, used = 0;
} lastClockMove;

// The soft and hard budgets of one move from the side's clock, increment and moves to the
// control. The hard one keeps a safety margin (at least ClockSafetyMs, more with lag)
// off the clock; the last move before a control may use most of the rest.
static void ClockBudget(int64_t clock, int64_t increment, int64_t movesToGo, int64_t& soft,
                        int64_t& hard) {
    const int64_t margin = ClockSafetyMs + moveLagMs;
    const int64_t left = clock - margin;
    if (left < 1) {
        soft = hard = 1;
        return;
    }
    if (movesToGo == 1) {
        // A tenth stays for what the poll interval and a loaded machine add to the search.
        soft = hard = left - left / 10;
        return;
    }
    // Without a control the clock must last this many moves more; the increment comes back.
    const int64_t moves = movesToGo > 0 ? (movesToGo < 50 ? movesToGo : 50) : 25;
    const int64_t target = left / moves + (increment > 0 ? increment * 3 / 4 : 0);
    hard = target * 4 < left / 2 ? target * 4 : left / 2;
    soft = target < hard ? target : hard;
    if (hard < 1) soft = hard = 1;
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
        go.mode = SearchInfinite;
        return;
    }
    // A time of zero or less ends the search at the first poll.
    int64_t hard = moveTimeGiven ? (moveTime < 0 ? 0 : moveTime) : -1, soft = -1;
    if (clockGiven[White] || clockGiven[Black]) {
        const int side = pos.sideToMove;
        // Only the other side's clock given: better that one than no limit at all.
        const int own = clockGiven[side] ? side : side ^ 1;
        go.clock = own == side;
        go.clockMs = clock[own];
        go.incrementMs = increment[own];
        int64_t clockHard;
        ClockBudget(clock[own], increment[own], movesToGo, soft, clockHard);
        if (hard < 0 || clockHard < hard) hard = clockHard;
    }
    go.extra.depth = depthGiven ? int32_t(depth < 0 ? 0 : depth) : -1;
    go.extra.mate = int32_t(mate);
    // A new depth takes longer than all before it: past half the budget it would not end.
    go.extra.softMs = soft >= 0 ? soft / 2 : -1;
    go.extra.hardMs = hard;
    if (nodesGiven) {
        go.mode = SearchNodes;
        go.limit = int32_t(nodes);
    } else if (hard >= 0) {
        go.mode = SearchTime;
        go.limit = ClampToInt32(hard);
    } else if (depthGiven) {
        go.mode = SearchDepth;
        go.limit = int32_t(depth);
    } else if (mate > 0) {
        // Searching for a mate in N moves: 2N plies show any there is.
        go.mode = SearchDepth;
        go.limit = int32_t(2 * mate);
    } else {
        go.mode = SearchInfinite;
    }
}

// The legal moves of the side to move (a king capture counts: the partner's position has
// a king in check whose side is not to move).
static int RootLegalMoves(Position& pos, Move* legal) {
    Move moves[MaxMoves];
    const int count = GenerateN(pos, moves, GenerateAP(pos, moves, 0));
    int n = 0;
    for (int i = 0; i < count; ++i) {
        if (MoveKindOf(moves[i]) == MoveKingCapture || MoveIsLegal(pos, moves[i]))
            legal[n++] = moves[i];
    }
    return n;
}

// The named moves that are legal go to the search; the others are reported in one line.
static void ChooseSearchMoves(const GoLimits& go, const Move* legal, int count) {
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
            UciMoveText(legal[i], text);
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
static GoLimits ponderLimits;
// When the engine began to think on the partner's clock: the go line, or the ponderhit.
static int64_t thinkStart = 0;

static void PonderHit() {
    pondering = 0;
    thinkStart = ClockMs();
    // The limits count from now, the search's clock from the go line.
    const int64_t elapsed = thinkStart - searchStartTime;
    searchLimits = ponderLimits.extra;
    if (searchLimits.softMs >= 0) searchLimits.softMs += elapsed;
    if (searchLimits.hardMs >= 0) searchLimits.hardMs += elapsed;
    searchLimit = ponderLimits.mode == SearchTime ? ClampToInt32(ponderLimits.limit + elapsed)
                                                  : ponderLimits.limit;
    searchMode = ponderLimits.mode;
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
    UciMoveText(move, text);
    bool legalReply = false;
    if (ponderMove && MoveKindOf(move) != MoveKingCapture) {
        UndoRecord undo;
        DoMove(pos, move, undo);
        SwitchSides(pos);
        Move moves[MaxMoves];
        const int count = RootLegalMoves(pos, moves);
        for (int i = 0; i < count; ++i) legalReply |= moves[i] == ponderMove;
        SwitchSides(pos);
        UndoMove(pos, undo);
    }
    if (legalReply) {
        UciMoveText(ponderMove, reply);
        Print("bestmove %s ponder %s\n", text, reply);
    } else {
        Print("bestmove %s\n", text);
    }
}

// The partner's lag, from what its clock charged for the last move of this side.
static void MeasureLag(const Position& pos, const GoLimits& go) {
    if (!go.clock || lastClockMove.side != pos.sideToMove) return;
    const int64_t charged = lastClockMove.clock + lastClockMove.increment - go.clockMs;
    const int64_t lag = charged - lastClockMove.used;
    // A new game or a new period gives the clock time back: nothing to learn then.
    if (charged < 0 || lag < 0 || lag > 1000) return;
    moveLagMs = lag > moveLagMs ? lag : (3 * moveLagMs + lag) / 4;
}

int GoCommand(Position& pos, const char* params) {
    GoLimits go;
    ReadGoLimits(pos, params, go);
    thinkStart = ClockMs();
    if (uciMode == 1) MeasureLag(pos, go);
    stopRequested = 0;
    searchActive = 1;
    int score = 0;
    Move legal[MaxMoves];
    const int legalCount = uciMode == 1 ? RootLegalMoves(pos, legal) : 1;
    if (uciMode == 1 && legalCount > 0) {
        ChooseSearchMoves(go, legal, legalCount);
        const int lines = searchMovesCount > 0 ? searchMovesCount : legalCount;
        if (multiPV > lines)
            ReportError("uci", __LINE__, "MultiPV %d with %d moves to search: %d lines shown",
                        multiPV, lines, lines);
    }
    pondering = go.ponder;
    if (go.ponder) {
        if (go.mode == SearchInfinite)
            ReportError("uci", __LINE__, "go ponder without a clock: the search runs until stop");
        ponderLimits = go;
        go.mode = SearchInfinite;
        go.limit = 0;
        go.extra = SearchLimits{};
    }
    if (uciMode == 1 && legalCount == 0) {
        searchMode = go.mode;
        pos.bestRootMove = 0;
        ponderMove = 0;
        if (IsAttacked(pos, pos.kingSquare[pos.sideToMove])) Print("info depth 0 score mate 0\n");
    } else {
        // The console reads one key press as "stop"; only a terminal can deliver one.
        const bool keys = uciMode == 0 && !stdinIsPipe;
        if (keys) EnterKeyMode();
        // A capped search is polled once the cap is reached (the search polls when its
        // counter passes PollInterval), so the cap ends it and a waiting line is still read.
        if (searchNodeCap > 0 && searchNodeCap <= PollInterval)
            pollCounter = PollInterval - searchNodeCap;
        score = Think(pos, go.mode, go.limit, go.extra);
        if (keys) LeaveKeyMode();
        ApplyDeferredOptions();
    }
    if (uciMode == 1) {
        WaitForStop(pos);
        PrintBestMove(pos, Move(pos.bestRootMove));
        if (go.clock)
            lastClockMove = {pos.sideToMove, go.clockMs, go.incrementMs, ClockMs() - thinkStart};
        else
            lastClockMove.side = -1;
    }
    pondering = 0;
    searchMovesCount = 0;
    searchActive = 0;
    return score;
}

// ---------------------------------------------------------------------------------------
// Polling inside the search

void PollInput(Position& pos) {
    if (uciMode == 1) {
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
    const int64_t elapsed = ClockMs() - searchStartTime;
    if (searchMode == SearchTime && elapsed >= searchLimit) searchRunning = 0;
    if (searchLimits.hardMs >= 0 && elapsed >= searchLimits.hardMs) searchRunning = 0;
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

// An option value must have digits: a partner's slip must not set an option to 0.
static bool ReadValue(const char* text, long long& value) {
    char* end = nullptr;
    value = std::strtoll(text, &end, 10);
    return end != text;
}

// A table larger than the machine's memory could only end with the program killed.
static int64_t HashLimit() {
    if (hashLimitMB > 0) return hashLimitMB;
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && pageSize > 0 ? int64_t(pages) * pageSize / 1048576 : INT32_MAX;
}

static void SetHashSize(const char* text) {
    long long megabytes = 0;
    const int current = EngineSettings[SettingHashSizeMB];
    if (!ReadValue(text, megabytes)) {
        ReportError("uci", __LINE__, "Hash value is no number, the table stays at %d MB", current);
        return;
    }
    if (megabytes < 1 || megabytes > INT32_MAX || megabytes > HashLimit()) {
        ReportError("uci", __LINE__, "Hash value %lld refused, the table stays at %d MB", megabytes,
                    current);
        return;
    }
    if (!AllocHash(megabytes)) {
        ReportError("uci", __LINE__,
                    "Hash value %lld cannot be allocated, the table stays at %d MB", megabytes,
                    current);
        return;
    }
    EngineSettings[SettingHashSizeMB] = int32_t(megabytes);
}

// A check option's value: true or false, anything else refused with the value it keeps.
static bool ReadCheck(const char* name, const char* text, bool current, bool& value) {
    if (!std::strcmp(text, "true") || !std::strcmp(text, "false")) {
        value = text[0] == 't';
        return true;
    }
    ReportError("uci", __LINE__, "%s value '%.20s' is neither true nor false, it stays %s", name,
                text, current ? "true" : "false");
    return false;
}

// The new options keep their announced range: a value outside it is refused.
static void SetSpin(const char* name, const char* text, int min, int max, int& setting) {
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    while (end != text && (*end == ' ' || *end == '\t')) ++end;
    if (end == text || *end || value < min || value > max) {
        ReportError("uci", __LINE__, "%s value '%.20s' refused (%d to %d), it stays %d", name, text,
                    min, max, setting);
        return;
    }
    setting = int(value);
}

// A file that cannot be loaded leaves the network as it was.
static void SetNetworkFile(const char* path) {
    if (!std::strcmp(path, "<built-in>")) {
        LoadEmbeddedNetwork();
        return;
    }
    const int result = LoadNetworkFile(path);
    if (result != NetworkLoaded)
        ReportError("uci", __LINE__, "EvalFile '%.200s': %s, the network stays %.200s", path,
                    NetworkLoadText(result), NetworkName());
}

static void SetOption(const char* text) {
    static const struct {
        const char* prefix;
        int index;
    } tunables[] = {
        {"KingSafetyCare1 value ", SettingKingSafetyCare1},
        {"KingSafetyCare2 value ", SettingKingSafetyCare2},
        {"FirstAspirationWindow value ", SettingFirstAspirationWindow},
        {"SecondAspirationWindow value ", SettingSecondAspirationWindow},
        {"KingSafetyUpperLimit value ", SettingKingSafetyUpperLimit},
    };
    bool known = false;
    if (StartsWith(text, "Clear Hash")) {
        known = true;
        ClearHash();
    }
    if (StartsWith(text, "Hash value ")) {
        known = true;
        SetHashSize(text + 11);
    }
    if (StartsWith(text, "Selective value ")) {
        known = true;
        bool on;
        // Read by the next search; one running now goes on as it began.
        if (ReadCheck("Selective", text + 16, selectiveSearch, on)) selectiveSearch = on;
    }
    if (StartsWith(text, "EvalNetwork value ")) {
        known = true;
        bool on;
        // Read by the next search, like Selective.
        if (ReadCheck("EvalNetwork", text + 18, evalNetwork, on)) evalNetwork = on;
    }
    if (StartsWith(text, "EvalFile value ")) {
        known = true;
        SetNetworkFile(text + 15);
    }
    if (StartsWith(text, "Threads value ")) {
        known = true;
        SetSpin("Threads", text + 14, 1, ThreadLimit(), searchThreads);
    }
    if (StartsWith(text, "Transcript value ")) {
        known = true;
        bool on;
        if (ReadCheck("Transcript", text + 17, TranscriptOn(), on)) SetTranscriptOn(on);
    }
    if (StartsWith(text, "MultiPV value ")) {
        known = true;
        SetSpin("MultiPV", text + 14, 1, MaxMultiPV, multiPV);
    }
    if (StartsWith(text, "Ponder value ")) {
        known = true;
        bool on;
        if (ReadCheck("Ponder", text + 13, ponderOption, on)) ponderOption = on;
    }
    for (const auto& t : tunables) {
        if (!StartsWith(text, t.prefix)) continue;
        known = true;
        long long value = 0;
        if (ReadValue(text + std::strlen(t.prefix), value))
            StoreSetting(t.index, int32_t(value < -SettingLimit  ? -SettingLimit
                                          : value > SettingLimit ? SettingLimit
                                                                 : value));
        else
            ReportError("uci", __LINE__, "%.*svalue is no number, it stays %d",
                        int(std::strlen(t.prefix) - 6), t.prefix, EngineSettings[t.index]);
    }
    // Names count with their case, and a spin option needs "value " and a number.
    if (!known) ReportError("uci", __LINE__, "no option or no value in '%.60s'", text);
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

static void PlayMoves(Position& pos, char* text) {
    char* p = text;
    while (true) {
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
        const Move move = ParseMove(pos, token);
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
                ReportError("uci", __LINE__, "'%s' leaves the king in check", token);
            }
        }
        if (!made) ReportError("uci", __LINE__, "erroneous move in 'position' command");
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
    char* text = copies[level];
    std::snprintf(text, MaxLineLength, "%s", line);
    pendingCommand[0] = '\0';
    ++level;

    if (!std::strcmp(text, "isready")) {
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
