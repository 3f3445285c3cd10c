// The UCI dialect: identification, the command dispatcher, the go command and the
// input poll that runs inside a search.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "board/tables.h"
#include "eval/eval.h"
#include "frontend/frontend.h"
#include "frontend/io.h"
#include "frontend/platform.h"
#include "movegen/generate.h"
#include "search/hash.h"
#include "search/search.h"
#include "search/selective.h"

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

void UciIdentify() {
    Print("\n");
    Print("id name Vossik (TK)\n");
    Print("id author Ivo Trask\n");
    Print("option name Hash type spin default 32 min 8 max 512\n");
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
    Print("option name Selective type check default false\n");
    Print("uciok\n");
    std::fflush(stdout);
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

// Milliseconds for one move from the side's clock, increment and moves to the control.
static int64_t ClockBudget(int64_t clock, int64_t increment, int64_t movesToGo) {
    int64_t budget = clock / 40;
    if (movesToGo > 0 && clock / (movesToGo + 1) < budget) budget = clock / (movesToGo + 1);
    if (increment > 0) budget += increment * 3 / 4;
    if (budget > clock / 2) budget = clock / 2;
    if (budget > clock - ClockSafetyMs) budget = clock - ClockSafetyMs;
    return budget < 1 ? 1 : budget;
}

// The words of a go line in any order; the first limit word decides the mode, and a line
// without one searches until "stop".
void ReadGoLimits(const Position& pos, const char* params, int& mode, int32_t& limit) {
    mode = SearchNone;
    long long number = 0;
    long long clock[2] = {0, 0}, increment[2] = {0, 0}, movesToGo = 0;
    bool clockGiven[2] = {false, false};
    const char* p = params;
    char word[32];
    while (NextWord(p, word, sizeof word)) {
        int wordMode = SearchNone;
        long long value = 0;
        if (!std::strcmp(word, "infinite")) {
            wordMode = SearchInfinite;
        } else if (!std::strcmp(word, "depth")) {
            wordMode = SearchDepth;
            value = NextNumber(p);
        } else if (!std::strcmp(word, "nodes")) {
            wordMode = SearchNodes;
            value = NextNumber(p);
        } else if (!std::strcmp(word, "movetime")) {
            wordMode = SearchTime;
            value = NextNumber(p);
        } else if (!std::strcmp(word, "wtime")) {
            wordMode = SearchClock;
            clock[White] = NextNumber(p);
            clockGiven[White] = true;
        } else if (!std::strcmp(word, "btime")) {
            wordMode = SearchClock;
            clock[Black] = NextNumber(p);
            clockGiven[Black] = true;
        } else if (!std::strcmp(word, "winc")) {
            increment[White] = NextNumber(p);
        } else if (!std::strcmp(word, "binc")) {
            increment[Black] = NextNumber(p);
        } else if (!std::strcmp(word, "movestogo")) {
            movesToGo = NextNumber(p);
        } else if (!std::strcmp(word, "mate")) {
            NextNumber(p); // not searched for; the number must not be taken as a word
        }
        if (mode == SearchNone && wordMode != SearchNone) {
            mode = wordMode;
            number = value;
        }
    }
    if (mode == SearchNone) mode = SearchInfinite;
    if (mode == SearchClock) {
        const int side = pos.sideToMove;
        // Only the other side's clock given: better that one than no limit at all.
        const int own = clockGiven[side] ? side : side ^ 1;
        number = ClockBudget(clock[own], increment[own], movesToGo);
        mode = SearchTime;
    }
    limit = mode == SearchInfinite ? 0 : ClampToInt32(number);
}

static int HasLegalMove(Position& pos) {
    Move moves[MaxMoves];
    int count = GenerateAP(pos, moves, 0);
    count = GenerateN(pos, moves, count);
    for (int i = 0; i < count; ++i) {
        if (MoveKindOf(moves[i]) == MoveKingCapture) return 1;
        UndoRecord undo;
        DoMove(pos, moves[i], undo);
        const int exposed = IsAttacked(pos, pos.kingSquare[pos.sideToMove]);
        UndoMove(pos, undo);
        if (!exposed) return 1;
    }
    return 0;
}

// The partner has gone: the search ends and the program after it, as on "quit".
static void EndOfInput(Position& pos) { UciCommand(pos, "quit"); }

// An infinite search whose depth loop has ended by itself still answers only after
// "stop" (or a line that ends it the same way); the partner may go on talking meanwhile.
static void WaitForStop(Position& pos) {
    static char line[MaxLineLength];
    while (!stopRequested) {
        if (ReadLine(line, sizeof line) < 0) {
            EndOfInput(pos);
            break;
        }
        TranscriptInput(line, true);
        UciCommand(pos, line);
    }
}

static void PrintBestMove(Move move) {
    if (!move) {
        Print("bestmove (none)\n");
        return;
    }
    char text[8];
    UciMoveText(move, text);
    Print("bestmove %s\n", text);
}

int GoCommand(Position& pos, const char* params) {
    int mode;
    int32_t limit;
    ReadGoLimits(pos, params, mode, limit);
    stopRequested = 0;
    searchActive = 1;
    int score = 0;
    if (uciMode == 1 && !HasLegalMove(pos)) {
        pos.bestRootMove = 0;
    } else {
        // The console reads one key press as "stop"; only a terminal can deliver one.
        const bool keys = uciMode == 0 && !stdinIsPipe;
        if (keys) EnterKeyMode();
        // A capped search is polled once the cap is reached (the search polls when its
        // counter passes PollInterval), so the cap ends it and a waiting line is still read.
        if (searchNodeCap > 0 && searchNodeCap <= PollInterval)
            pollCounter = PollInterval - searchNodeCap;
        score = Think(pos, mode, limit);
        if (keys) LeaveKeyMode();
    }
    if (uciMode == 1) {
        if (mode == SearchInfinite) WaitForStop(pos);
        PrintBestMove(Move(pos.bestRootMove));
    }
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
    if (searchMode == SearchTime && ClockMs() - searchStartTime >= searchLimit) searchRunning = 0;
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

// Read by the next search; one running now goes on as it began.
static void SetSelective(const char* text) {
    if (!std::strcmp(text, "true") || !std::strcmp(text, "false"))
        selectiveSearch = text[0] == 't';
    else
        ReportError("uci", __LINE__, "Selective value '%.20s' refused, it stays %s", text,
                    selectiveSearch ? "true" : "false");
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
        SetSelective(text + 16);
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
            made = !IsAttacked(pos, pos.kingSquare[pos.sideToMove]);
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

// Why the search cannot be given this position, or nullptr.
static const char* Unplayable(Position& pos) {
    if ((pos.pawnBits[Black] | pos.pawnBits[White]) & (rankMask[0] | rankMask[7]))
        return "FEN refused: a pawn on the first or last rank!";
    SwitchSides(pos);
    const bool exposed = IsAttacked(pos, pos.kingSquare[pos.sideToMove]);
    SwitchSides(pos);
    // The side that has just moved is in check: the search would take its king.
    return exposed ? "FEN refused: the side not to move is in check!" : nullptr;
}

// A castling right whose king or rook is not at home is dropped; the key becomes the one
// of the same position written without it.
static void DropImpossibleCastling(Position& pos) {
    for (int colour = Black; colour <= White; ++colour) {
        const int home = colour == White ? 0 : 56, sign = colour == White ? 1 : -1;
        const int old = pos.alreadyMoved[colour] & 3;
        int moved = old;
        if (pos.board[home + 4] != sign * King) moved = 3;
        if (pos.board[home + 7] != sign * Rook) moved |= 1;
        if (pos.board[home] != sign * Rook) moved |= 2;
        pos.alreadyMoved[colour] = int8_t(moved);
        pos.hashKey ^= castleKeys[colour][old] ^ castleKeys[colour][moved];
    }
}

static void PositionCommand(Position& pos, char* text) {
    char* rest = nullptr;
    if (StartsWith(text, "fen ")) {
        static Position previous;
        previous = pos;
        const int previousPlies = gamePliesPlayed;
        if (!ParseFen(pos, text + 4, &rest)) return;
        if (const char* reason = Unplayable(pos)) {
            pos = previous;
            gamePliesPlayed = previousPlies;
            ReportError("uci", __LINE__, "%s", reason);
            return;
        }
        DropImpossibleCastling(pos);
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
        if (searchActive) stopRequested = 1;
    } else if (!std::strcmp(text, "quit")) {
        if (searchActive)
            Defer(text);
        else
            EngineSettings[SettingKeepRunning] = 0;
    } else if (StartsWith(text, "setoption name ")) {
        SetOption(text + 15);
    } else if (!std::strcmp(text, "go") || StartsWith(text, "go ")) {
        if (searchActive) {
            Defer(text);
        } else {
            GoCommand(pos, text + 2);
            std::fflush(stdout);
        }
    } else if (StartsWith(text, "position ")) {
        if (searchActive)
            Defer(text);
        else
            PositionCommand(pos, text + 9);
    }
    --level;
}
