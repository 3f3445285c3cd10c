// The UCI options: one table that the "uci" block announces and "setoption" reads.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "channels/io.h"
#include "eval/eval.h"
#include "eval/network.h"
#include "frontend/frontend.h"
#include "frontend/report.h"
#include "search/hash.h"
#include "search/search.h"
#include "search/selective.h"
#include "search/strength.h"
#include "search/threads.h"
#include "search/timeman.h"

int64_t hashLimitMB = 0;

// Tunable values are kept within this: far beyond any sensible value, but small enough
// that no score arithmetic on them can overflow.
constexpr long long SettingLimit = 1000000;

// Only announced: "go ponder" is searched whatever the partner has set here.
static bool ponderOption = false;

enum OptionType : int { Spin, Check, Button, String };

struct Option {
    const char* name;
    OptionType type;
    int defaultValue, min, max; // a check's default is 0 or 1
    // Reads the text after "value " (a button: after the name).
    void (*set)(const Option& option, const char* text);
    int setting;                       // the EngineSettings index of a tunable, else -1
    const char* defaultText = nullptr; // a string's default
};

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

static void SetHashSize(const Option&, const char* text) {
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

static void ClearHashOption(const Option&, const char*) { ClearHash(); }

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
static void SetSpin(const Option& option, const char* text, int& setting) {
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    while (end != text && (*end == ' ' || *end == '\t')) ++end;
    if (end == text || *end || value < option.min || value > option.max) {
        ReportError("uci", __LINE__, "%s value '%.20s' refused (%d to %d), it stays %d",
                    option.name, text, option.min, option.max, setting);
        return;
    }
    setting = int(value);
}

static void SetThreads(const Option& option, const char* text) {
    SetSpin(option, text, searchThreads);
}

static void SetMultiPV(const Option& option, const char* text) { SetSpin(option, text, multiPV); }

static void SetMoveOverhead(const Option& option, const char* text) {
    SetSpin(option, text, moveOverheadMs);
}

static void SetSelective(const Option& option, const char* text) {
    bool on;
    // Read by the next search; one running now goes on as it began. The table is cleared
    // here rather than on the clock of the next move.
    if (ReadCheck(option.name, text, selectiveSearch, on)) selectiveSearch = on;
    if (!searchActive) MatchTableToSearch();
}

static void SetTranscript(const Option& option, const char* text) {
    bool on;
    if (ReadCheck(option.name, text, TranscriptOn(), on)) SetTranscriptOn(on);
}

static void SetChess960(const Option& option, const char* text) {
    bool on;
    // The notation of the running search's moves must not change under it.
    if (searchActive)
        ReportError("uci", __LINE__, "UCI_Chess960 cannot change during a search, it stays %s",
                    chess960 ? "true" : "false");
    else if (ReadCheck(option.name, text, chess960, on))
        chess960 = on;
}

static void SetLimitStrength(const Option& option, const char* text) {
    bool on;
    if (ReadCheck(option.name, text, strengthLimited, on)) strengthLimited = on;
}

static void SetElo(const Option& option, const char* text) { SetSpin(option, text, strengthElo); }

static void SetShowWdl(const Option& option, const char* text) {
    bool on;
    if (ReadCheck(option.name, text, showWdl, on)) showWdl = on;
}

static void SetEvalNetwork(const Option& option, const char* text) {
    bool on;
    // Read by the next search, like Selective.
    if (ReadCheck(option.name, text, evalNetwork, on)) evalNetwork = on;
}

// A file that cannot be loaded leaves the network as it was.
static void SetNetworkFile(const Option&, const char* path) {
    if (!std::strcmp(path, "<built-in>")) {
        LoadEmbeddedNetwork();
        return;
    }
    const int result = LoadNetworkFile(path);
    if (result != NetworkLoaded)
        ReportError("uci", __LINE__, "EvalFile '%.200s': %s, the network stays %.200s", path,
                    NetworkLoadText(result), NetworkName());
}

static void SetPonder(const Option& option, const char* text) {
    bool on;
    if (ReadCheck(option.name, text, ponderOption, on)) ponderOption = on;
}

// Any number is taken, kept within SettingLimit.
static void SetTunable(const Option& option, const char* text) {
    long long value = 0;
    if (ReadValue(text, value))
        StoreSetting(option.setting, int32_t(value < -SettingLimit  ? -SettingLimit
                                             : value > SettingLimit ? SettingLimit
                                                                    : value));
    else
        ReportError("uci", __LINE__, "%s value is no number, it stays %d", option.name,
                    EngineSettings[option.setting]);
}

constexpr int OptionCount = 19;

// The table, with today's values as the defaults where the partner sees those. The
// design's options (Hash, the five tunables, Clear Hash) keep the design's behaviour: their
// names count with their case like every name here, and their announced ranges are not
// enforced (Hash takes 1 MB up to the machine's memory, a tunable any number). The newer
// spin options refuse a value outside their range.
static void Options(Option (&rows)[OptionCount]) {
    auto tunable = [](const char* name, int index, int max) {
        return Option{name, Spin, EngineSettings[index], 0, max, SetTunable, index};
    };
    const Option table[OptionCount] = {
        {"Hash", Spin, 32, 8, 512, SetHashSize, -1},
        {"Threads", Spin, 1, 1, ThreadLimit(), SetThreads, -1},
        tunable("FirstAspirationWindow", SettingFirstAspirationWindow, 250),
        tunable("SecondAspirationWindow", SettingSecondAspirationWindow, 250),
        tunable("KingSafetyCare1", SettingKingSafetyCare1, 200),
        tunable("KingSafetyCare2", SettingKingSafetyCare2, 200),
        tunable("KingSafetyUpperLimit", SettingKingSafetyUpperLimit, 1500),
        {"Clear Hash", Button, 0, 0, 0, ClearHashOption, -1},
        {"Ponder", Check, ponderOption, 0, 1, SetPonder, -1},
        {"MultiPV", Spin, multiPV, 1, MaxMultiPV, SetMultiPV, -1},
        {"Transcript", Check, 1, 0, 1, SetTranscript, -1},
        {"Selective", Check, 0, 0, 1, SetSelective, -1},
        {"UCI_Chess960", Check, 0, 0, 1, SetChess960, -1},
        {"Move Overhead", Spin, moveOverheadMs, 0, 5000, SetMoveOverhead, -1},
        {"UCI_LimitStrength", Check, strengthLimited, 0, 1, SetLimitStrength, -1},
        {"UCI_Elo", Spin, strengthElo, StrengthMinElo, StrengthMaxElo, SetElo, -1},
        {"UCI_ShowWDL", Check, showWdl, 0, 1, SetShowWdl, -1},
        {"EvalNetwork", Check, evalNetwork, 0, 1, SetEvalNetwork, -1},
        {"EvalFile", String, 0, 0, 0, SetNetworkFile, -1, "<built-in>"},
    };
    std::memcpy(rows, table, sizeof table);
}

void AnnounceOptions() {
    Option rows[OptionCount];
    Options(rows);
    for (const Option& o : rows) {
        if (o.type == Spin)
            Print("option name %s type spin default %d min %d max %d\n", o.name, o.defaultValue,
                  o.min, o.max);
        else if (o.type == Check)
            Print("option name %s type check default %s\n", o.name,
                  o.defaultValue ? "true" : "false");
        else if (o.type == String)
            Print("option name %s type string default %s\n", o.name, o.defaultText);
        else
            Print("option name %s type button\n", o.name);
    }
}

void SetOption(const char* text) {
    Option rows[OptionCount];
    Options(rows);
    bool known = false;
    for (const Option& o : rows) {
        const size_t length = std::strlen(o.name);
        if (std::strncmp(text, o.name, length)) continue;
        const char* rest = text + length;
        if (o.type != Button) {
            if (std::strncmp(rest, " value ", 7)) continue;
            rest += 7;
        }
        known = true;
        o.set(o, rest);
    }
    // Names count with their case, and a spin option needs "value " and a number.
    if (!known) ReportError("uci", __LINE__, "no option or no value in '%.60s'", text);
}
