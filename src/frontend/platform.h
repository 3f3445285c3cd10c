// The small Linux layer behind input polling: pipe or terminal, waiting bytes, keys.
#pragma once

extern int stdinHandle;
extern int stdinIsPipe;

// Start-up: tells a terminal from a pipe and drops pending terminal input.
void PrepareInput();
// Nonzero when a line can be read without waiting (or when that cannot be told).
int InputWaiting();
// Terminal only: non-canonical, no-echo mode while the engine searches.
void EnterKeyMode();
void LeaveKeyMode();
// A key press is waiting on the terminal; KeyRead consumes one.
int KeyWaiting();
void KeyRead();
