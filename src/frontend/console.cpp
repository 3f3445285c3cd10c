// Scaffolding until the console lands.
#include "frontend/frontend.h"

int uciMode = 0;
char pendingCommand[MaxLineLength];
const unsigned char pieceGlyph[8] = {0x20, 0xF8, 0x58, 0x1E, 0xD2, 0x04, 0x01, 0x00};

void ShowBoard(const Position&) {}
void HandleLine(Position&, const char*) {}
int RunDriver(Position&) { return 0; }
