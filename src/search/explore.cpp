// Scaffolding until the search lands.
#include "search/search.h"

int searchRunning = 0;
int searchMode = 0;
int32_t searchLimit = 0;
int64_t searchStartTime = 0;
int pollCounter = 0;

int64_t ClockMs() { return 0; }
int IsDraw(Position&, int&, int) { return 0; }
int Quiescence(Position&, int, int) { return 0; }
int AlphaBeta(Position&, int, int, int) { return 0; }
int RootSearch(Position&, int, int) { return 0; }
int SearchDepthLoop(Position&) { return 0; }
int Think(Position&, int, int32_t) { return 0; }
