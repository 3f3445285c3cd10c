// One fuzz input is one whole session of the engine: a new game with the default
// settings, the bytes fed through a pipe to the real line reader, and the driver's cycle
// run until the input ends. Every search reads its input once and then ends. Output goes to
// a checker that holds the UCI dialect to its own lines and every "bestmove" to a legal
// move, and all of it to UTF-8; after each line the position must still agree with itself. Used by
// the libFuzzer target and by the test that replays the kept inputs.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/position.h"
#include "channels/io.h"
#include "channels/platform.h"
#include "eval/eval.h"
#include "frontend/frontend.h"
#include "movegen/generate.h"
#include "search/hash.h"
#include "search/search.h"

namespace fuzz {

// A table this small is cleared for every input in no time; its size changes nothing else.
inline constexpr int HashMB = 1;
// Every search is polled once, after this many nodes, and stops there.
inline constexpr int32_t NodeCap = 100;
// "setoption name Hash" is refused above this, as on a machine with little memory.
inline constexpr int64_t HashLimitMB = 64;

inline Position pos;
inline int32_t defaults[64];
inline char line[MaxLineLength];
inline char failure[512];

// A UTF-8 sequence being read: the bytes still to come and the range of the next one.
struct Utf8State {
    int left = 0;
    unsigned char low = 0x80, high = 0xBF;
};

// Takes the next byte; false when it cannot stand there in well-formed UTF-8.
inline bool Utf8Step(Utf8State& s, unsigned char c) {
    if (s.left > 0) {
        if (c < s.low || c > s.high) return false;
        --s.left;
        s.low = 0x80;
        s.high = 0xBF;
        return true;
    }
    if (c < 0x80) return true;
    if (c >= 0xC2 && c <= 0xDF) s.left = 1;
    if (c >= 0xE0 && c <= 0xEF) s.left = 2;
    if (c >= 0xF0 && c <= 0xF4) s.left = 3;
    if (c == 0xE0) s.low = 0xA0;  // overlong
    if (c == 0xED) s.high = 0x9F; // surrogates
    if (c == 0xF0) s.low = 0x90;  // overlong
    if (c == 0xF4) s.high = 0x8F; // beyond U+10FFFF
    return s.left > 0;
}

// The output of the session as it is written, checked line by line.
struct OutputState {
    char head[64];   // the line's first bytes
    size_t length;   // the line's full length so far
    bool uciAtStart; // the line began while the UCI dialect was active
    bool freeForm;   // a tester's word ("d", "eval") is answered in lines of its own
    Utf8State utf8;
};
inline OutputState out;

inline void Fail(const char* what, const char* detail) {
    if (!failure[0]) std::snprintf(failure, sizeof failure, "%s: %.300s", what, detail);
}

inline bool StartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The move of "bestmove" exists and is legal in the position searched (pos is still that).
inline void CheckBestMove(const char* text) {
    static Position copy;
    copy = pos;
    Move moves[MaxMoves];
    const int legal = LegalMoves(copy, moves, DropKingCaptures);
    bool found = false;
    for (int i = 0; i < legal; ++i) {
        char own[8];
        UciMoveText(pos, moves[i], own);
        found |= !std::strcmp(own, text);
    }
    if (!std::strcmp(text, "(none)") ? legal != 0 : !found) Fail("bestmove not legal", text);
}

inline void CheckUciLine(const char* head, size_t length) {
    static const char* const allowed[] = {"id name ", "id author ", "option name ", "info "};
    if (length == 0 || !std::strcmp(head, "uciok") || !std::strcmp(head, "readyok")) return;
    for (const char* prefix : allowed)
        if (StartsWith(head, prefix)) return;
    if (StartsWith(head, "bestmove ") && length < sizeof out.head) {
        // The reply after " ponder " comes from the search's own line; the move is checked.
        char move[sizeof out.head + 16];
        std::snprintf(move, sizeof move, "%s", head + 9);
        if (char* ponder = std::strstr(move, " ponder ")) *ponder = 0;
        CheckBestMove(move);
        return;
    }
    Fail("not a UCI line", head);
}

inline ssize_t WriteOutput(void*, const char* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (!Utf8Step(out.utf8, static_cast<unsigned char>(bytes[i]))) {
            out.head[out.length < sizeof out.head ? out.length : sizeof out.head - 1] = 0;
            Fail("output is not UTF-8", out.head);
        }
        if (out.length == 0) out.uciAtStart = uciMode == 1;
        if (bytes[i] == '\n') {
            out.head[out.length < sizeof out.head ? out.length : sizeof out.head - 1] = 0;
            if (out.uciAtStart && uciMode == 1 && !out.freeForm) CheckUciLine(out.head, out.length);
            out.length = 0;
            continue;
        }
        // A partner may take any control byte for the end of a line.
        if (out.uciAtStart && uciMode == 1 && static_cast<unsigned char>(bytes[i]) < 0x20) {
            out.head[out.length < sizeof out.head ? out.length : sizeof out.head - 1] = 0;
            Fail("control byte in a UCI line", out.head);
        }
        if (out.length < sizeof out.head - 1) out.head[out.length] = bytes[i];
        ++out.length;
    }
    return ssize_t(n);
}

inline FILE* OutputChecker() {
    static FILE* file = nullptr;
    if (!file) {
        cookie_io_functions_t io{};
        io.write = WriteOutput;
        file = fopencookie(nullptr, "w", io);
        setvbuf(file, nullptr, _IONBF, 0);
    }
    return file;
}

inline int32_t settingsBefore[64];
inline int64_t hashMBBefore;

// After the tables are built: the settings as they stand now are the defaults.
inline void SetUp() {
    std::memcpy(settingsBefore, EngineSettings, sizeof settingsBefore);
    hashMBBefore = hashEntries * int64_t(sizeof(HashEntry)) / 1048576;
    EngineSettings[SettingHashSizeMB] = HashMB;
    AllocHash(HashMB);
    std::memcpy(defaults, EngineSettings, sizeof defaults);
    OpenTranscript("/dev/null");
    pgnFilesAllowed = false;
}

// What SetUp changed goes back (for a test program that goes on after the sessions).
inline void TearDown() {
    CloseTranscript();
    pgnFilesAllowed = true;
    for (int i = 0; i < 64; ++i) StoreSetting(i, settingsBefore[i]);
    if (hashMBBefore > 0) AllocHash(hashMBBefore);
}

inline void CheckState() {
    char detail[96];
    std::snprintf(detail, sizeof detail, "gamePly %d moveNumber %d side %d searchPly %d",
                  pos.gamePly, pos.moveNumber, pos.sideToMove, pos.searchPly);
    if (!PositionIsConsistent(pos)) Fail("position inconsistent", detail);
    if (pos.searchPly != 1 || pos.gamePly < 0 || pos.gamePly >= MaxGamePlies ||
        pos.gamePly != GamePlyOf(pos.moveNumber, pos.sideToMove))
        Fail("game counters out of step", detail);
    if (pendingCommand[0]) Fail("deferred line left behind", pendingCommand);
}

// Feeds the bytes to the reader through a pipe; the writer end is closed at once.
inline int InputPipe(const char* prefix, const uint8_t* data, size_t size) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const size_t prefixLength = std::strlen(prefix);
    const int capacity = fcntl(fds[1], F_SETPIPE_SZ, int(prefixLength + size + 1));
    if (capacity > 0 && size_t(capacity) < prefixLength + size)
        size = size_t(capacity) - prefixLength;
    if (write(fds[1], prefix, prefixLength) < 0 || (size && write(fds[1], data, size) < 0)) {
        close(fds[0]);
        fds[0] = -1;
    }
    close(fds[1]);
    return fds[0];
}

// Runs one input; returns nullptr, or what went wrong. An odd first byte starts the
// session with "uci", an even one in the console dialect; the rest is the input.
inline const char* RunSession(const uint8_t* data, size_t size) {
    if (size == 0) return nullptr;
    failure[0] = 0;
    out = OutputState{};
    for (int i = 0; i < 64; ++i)
        if (EngineSettings[i] != defaults[i]) StoreSetting(i, defaults[i]);
    if (hashEntries != int64_t(HashMB) * 1048576 / int64_t(sizeof(HashEntry))) AllocHash(HashMB);
    ClearHash();
    NewGame(pos);
    ResetConsole();
    uciMode = 0;
    pendingCommand[0] = 0;
    gamePliesPlayed = 0;
    searchRunning = 0;
    searchMode = SearchNone;
    searchLimit = 0;
    pollCounter = 0;
    stdinIsPipe = 1;
    searchNodeCap = NodeCap;
    hashLimitMB = HashLimitMB;
    SetTranscriptOn(true);

    const int fd = InputPipe(data[0] & 1 ? "uci\n" : "", data + 1, size - 1);
    if (fd < 0) return nullptr;
    const int previousFd = InputDescriptor();
    FILE* previousOutput = outputOverride;
    SetInputDescriptor(fd);
    outputOverride = OutputChecker();

    while (EngineSettings[SettingKeepRunning] && !failure[0]) {
        if (!uciMode) ShowBoard(pos);
        if (ReadLine(line, sizeof line) < 0) break;
        TranscriptInput(line, false);
        // A bench or a deep perft would only spend the fuzzer's time; the board and the
        // evaluation report are not UCI lines, and need not be.
        static char word[MaxLineLength];
        std::snprintf(word, sizeof word, "%s", line);
        const char* command = TrimCommand(word);
        if (uciMode == 1 && (!std::strcmp(command, "bench") || StartsWith(command, "bench ") ||
                             !std::strcmp(command, "go perft") || StartsWith(command, "go perft ")))
            continue;
        out.freeForm =
            uciMode == 1 && (!std::strcmp(command, "d") || !std::strcmp(command, "eval"));
        HandleLine(pos, line);
        out.freeForm = false;
        CheckState();
    }
    if (uciMode == 1 && out.length > 0) Fail("UCI output ends inside a line", out.head);
    if (out.utf8.left > 0) Fail("output ends inside a UTF-8 sequence", out.head);

    outputOverride = previousOutput;
    SetInputDescriptor(previousFd);
    close(fd);
    searchNodeCap = 0;
    hashLimitMB = 0;
    return failure[0] ? failure : nullptr;
}

} // namespace fuzz
