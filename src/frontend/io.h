// The channels: every line read and written passes through here and into the transcript.
#pragma once

#include <cstddef>
#include <cstdio>

// Reads one line into buf (capacity at least MaxLineLength), without its line end.
// Returns its length, or -1 at end of input or on a read error. Bytes after the first
// line feed of a read are kept for the following calls.
int ReadLine(char* buf, size_t capacity);
// ReadLine can answer without reading: a whole line is held from an earlier read, or the
// end of input has been met (it then returns -1 at once).
bool LineHeld();
// Reads standard input from this descriptor from now on (tests); drops held bytes.
void SetInputDescriptor(int fd);
int InputDescriptor();

void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ReportError(const char* source, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Transcript "main.out": created at start-up; without it the engine goes on.
void OpenTranscript(const char* path);
void CloseTranscript(); // writes the closing line
void TranscriptInput(const char* line, bool interrupted);
// Standard output is a terminal: glyph bytes are shown as UTF-8 there.
extern bool stdoutIsTerminal;
// Output capture for tests: when set, Print writes here instead of standard output.
extern FILE* outputOverride;
