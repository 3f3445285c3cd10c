// Scaffolding until the UCI dialect lands.
#include "frontend/frontend.h"

void UciIdentify() {}
void UciCommand(Position&, const char*) {}
int GoCommand(Position&, const char*) { return 0; }
void PollInput(Position&) {}
