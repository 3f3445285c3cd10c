// The small Linux layer behind input polling: pipe or terminal, waiting bytes, keys.
#pragma once

extern int stdinHandle;
extern int stdinIsPipe;

// Start-up: tells a terminal from a pipe and drops pending terminal input.
void PrepareInput();
// Nonzero when a line can be read without waiting (or when that cannot be told).
int InputWaiting();
// The partner has closed the input and nothing of it is left to read.
int InputEnded();
// Terminal only: non-canonical, no-echo mode while the engine searches; the line mode
// comes back on leaving, at exit and when a signal ends the program.
void EnterKeyMode();
void LeaveKeyMode();
// A key press is waiting on the terminal (in key mode only); KeyRead consumes it, with
// every byte that arrived with it, so that none of it reaches the next line.
int KeyWaiting();
void KeyRead();
