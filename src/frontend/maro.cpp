// Scaffolding until the console printer lands.
#include "frontend/frontend.h"

void MAROPrintMove(Move) {}
int AnnounceGameEnd(Position&) { return 0; }
