// Start-up: the settings' first values and the order in which every layer's tables are
// built. It sits at the top, with the program's entry, because it reaches every layer.
#include "frontend/startup.h"

#include <cstdlib>

#include "board/tables.h"
#include "channels/platform.h"
#include "eval/eval.h"
#include "frontend/report.h"
#include "search/hash.h"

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
    InstallNotices();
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
    if (!AllocHash(EngineSettings[SettingHashSizeMB])) std::exit(1);
    InitHashKeys();
    NewGame(pos);
}
