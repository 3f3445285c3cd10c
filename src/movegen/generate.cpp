// Scaffolding until the generators land.
#include "movegen/generate.h"

int GenerateAP(const Position&, Move*, int count) { return count; }
int GenerateN(const Position&, Move*, int count) { return count; }
