// Scaffolding until the notation lands.
#include "frontend/frontend.h"

Move ParseMove(const Position&, const char*) { return 0; }
int ParseFen(Position&, char*, char** rest) {
    *rest = nullptr;
    return 0;
}
void UciMoveText(Move, char* buf) { buf[0] = 0; }
