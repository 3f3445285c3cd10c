// Start-up: the settings' first values and the order in which everything is built.
#include <cstdlib>

#include "board/tables.h"
#include "eval/eval.h"
#include "frontend/platform.h"
#include "search/hash.h"

// Start-up builds in dependency order. InitTables first has InitStaticTables fill the settings and
// the static tables, then readies input, allocates the hash and ends with a new game, which needs
// the finished bit masks and hash keys.
int32_t EngineSettings[64];

static void InitSettings() {
    SetEvalDefaults();
    EngineSettings[SettingKeepRunning] = 1;
    EngineSettings[SettingConsoleDepth] = 5;
    EngineSettings[SettingHashSizeMB] = 32;
    EngineSettings[SettingKingSafetyCare1] = 90;
    EngineSettings[SettingKingSafetyCare2] = 20;
    EngineSettings[SettingFirstAspirationWindow] = 15;
    EngineSettings[SettingSecondAspirationWindow] = 50;
    EngineSettings[SettingKingSafetyUpperLimit] = 200;
}

void InitStaticTables() {
    InitSettings();
    InitBitTables();
    InitLineMasks();
    InitEvalTables(); // aheadMask needs the rank masks
    MirrorPositionTables();
    BuildKingDangerCurve();
    InitStepTables();
    InitDiagonalLists();
    InitSliderTables();
    InitBetweenMasks();
}

void InitTables(Position& pos) {
    InitStaticTables();
    PrepareInput();
    // The size is read from the settings filled above; a failed allocation ends the program with
    // status 1.
    if (!AllocHash(EngineSettings[SettingHashSizeMB])) std::exit(1);
    InitHashKeys();
    NewGame(pos);
}
