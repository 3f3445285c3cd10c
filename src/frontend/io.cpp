// Scaffolding until the channels land.
#include "frontend/io.h"

#include <cstdarg>
#include <cstdio>

bool stdoutIsTerminal = false;
FILE* outputOverride = nullptr;

int ReadLine(char*, size_t) { return -1; }
bool LineHeld() { return false; }
void SetInputDescriptor(int) {}
void Print(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::vfprintf(outputOverride ? outputOverride : stdout, format, ap);
    va_end(ap);
}
void ReportError(const char* source, int line, const char* format, ...) {
    FILE* out = outputOverride ? outputOverride : stdout;
    std::fprintf(out, "Error in %s(%d): ", source, line);
    va_list ap;
    va_start(ap, format);
    std::vfprintf(out, format, ap);
    va_end(ap);
}
void OpenTranscript(const char*) {}
void CloseTranscript() {}
void TranscriptInput(const char*, bool) {}
