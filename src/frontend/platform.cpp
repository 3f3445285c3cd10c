// Scaffolding until the input layer lands.
#include "frontend/platform.h"

int stdinHandle = 0;
int stdinIsPipe = 1;

void PrepareInput() {}
int InputWaiting() { return 0; }
void EnterKeyMode() {}
void LeaveKeyMode() {}
int KeyWaiting() { return 0; }
void KeyRead() {}
