// The channels: every line read and written passes through here and into the transcript.
#pragma once

#include <cstddef>
#include <cstdio>

// The dialect spoken: 0 console, 1 UCI. Error reports take their form from it.
extern int uciMode;
// Input lines, terminator included.
inline constexpr int MaxLineLength = 65536;
// The piece glyphs of the engine's texts, blank and pawn to king: bytes of code page 437,
// which Print writes as the characters that code page shows.
extern const unsigned char pieceGlyph[8];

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

// Everything written is UTF-8: the piece glyph bytes of Print's text become the characters
// code page 437 shows for them, and a byte of echoed input that is not part of a well-formed
// UTF-8 sequence becomes U+FFFD.
void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Most callers pass __LINE__; the few fixed numbers are part of their message as partners
// know it and must stay.
void ReportError(const char* source, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The transcript: created at start-up as path, held with an exclusive lock for the run.
// While another live process holds path, this run writes path with "-PID" before its
// extension instead. Without a file the engine goes on.
void OpenTranscript(const char* path);
void CloseTranscript(); // writes the closing line
void TranscriptInput(const char* line, bool interrupted);
// Switched off, the transcript is closed and its file removed (or never created); switched
// on again, it is opened as at start-up.
void SetTranscriptOn(bool on);
bool TranscriptOn();
// The first time the transcript cannot be opened or written, it is closed; this reports
// that once, in the dialect's error form (the driver calls it between commands).
void ReportTranscriptFailure();
// When set, Print writes here instead of standard output (test capture, tools' stderr).
extern FILE* outputOverride;
