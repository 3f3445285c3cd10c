// The channels: line input, formatted output to standard output and the transcript.
#include "frontend/io.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include <poll.h>
#include <unistd.h>

#include "board/types.h"
#include "frontend/frontend.h"

bool stdoutIsTerminal = false;
FILE* outputOverride = nullptr;

static FILE* transcript = nullptr;
static char transcriptBuffer[4096]; // given to stdio so that no write allocates
static char lastByteWritten = '\n';

// Input: bytes of earlier reads that follow the line already returned.
static int inputFd = STDIN_FILENO;
static char held[MaxLineLength + 2]; // the longest line with its CR LF
static size_t heldLength = 0;
static bool inputEnded = false;

void SetInputDescriptor(int fd) {
    inputFd = fd;
    heldLength = 0;
    inputEnded = false;
}

int InputDescriptor() { return inputFd; }

bool LineHeld() { return inputEnded || std::memchr(held, '\n', heldLength) != nullptr; }

// One read(2) into the free part of `held`: bytes read, 0 at end of input or on a failure.
static size_t ReadMore() {
    for (;;) {
        const ssize_t n = read(inputFd, held + heldLength, sizeof held - heldLength);
        if (n > 0) return size_t(n);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p = {inputFd, POLLIN, 0};
            poll(&p, 1, -1);
            continue;
        }
        return 0;
    }
}

// Moves the first `length` held bytes into buf as a line and drops `consumed` bytes.
static int TakeLine(char* buf, size_t length, size_t consumed) {
    if (length > 0 && held[length - 1] == '\r') --length; // CR LF ends a line too
    std::memcpy(buf, held, length);
    buf[length] = 0;
    if (char* cr = static_cast<char*>(std::memchr(buf, '\r', length))) *cr = ' ';
    std::memmove(held, held + consumed, heldLength - consumed);
    heldLength -= consumed;
    return int(length);
}

int ReadLine(char* buf, size_t capacity) {
    const size_t limit = (capacity < size_t(MaxLineLength) ? capacity : size_t(MaxLineLength)) - 1;
    bool tooLong = false;
    for (;;) {
        if (char* lf = static_cast<char*>(std::memchr(held, '\n', heldLength))) {
            const size_t end = size_t(lf - held);
            const size_t length = end > 0 && held[end - 1] == '\r' ? end - 1 : end;
            if (tooLong || length > limit) {
                // A line is one command: a cut-off piece of it must never run as another.
                TakeLine(buf, 0, end + 1);
                ReportError("io", __LINE__, "Input line longer than %d bytes ignored.", int(limit));
                return 0;
            }
            return TakeLine(buf, end, end + 1);
        }
        if (inputEnded) {
            if (heldLength == 0) break;
            if (tooLong || heldLength > limit) {
                heldLength = 0;
                ReportError("io", __LINE__, "Input line longer than %d bytes ignored.", int(limit));
                return 0;
            }
            return TakeLine(buf, heldLength, heldLength);
        }
        if (heldLength >= limit + 2) {
            // Keep reading to the end of the overlong line and drop it as a whole.
            tooLong = true;
            heldLength = 0;
        }
        const size_t n = ReadMore();
        if (n == 0)
            inputEnded = true;
        else
            heldLength += n;
    }
    buf[0] = 0;
    return -1;
}

static const char* GlyphText(unsigned char c) {
    // What code page 437 shows for the piece glyphs, in UTF-8.
    switch (c) {
    case 0xF8:
        return "\xC2\xB0"; // degree sign
    case 0x1E:
        return "\xE2\x96\xB2"; // black up-pointing triangle
    case 0xD2:
        return "\xE2\x95\xA5"; // box drawing down double and horizontal single
    case 0x04:
        return "\xE2\x99\xA6"; // diamond
    case 0x01:
        return "\xE2\x98\xBA"; // smiling face
    default:
        return nullptr;
    }
}

static void WriteToTerminal(FILE* out, const char* bytes, size_t n) {
    char shown[1024 * 3];
    size_t used = 0;
    for (size_t i = 0; i < n; ++i) {
        if (used + 3 > sizeof shown) {
            std::fwrite(shown, 1, used, out);
            used = 0;
        }
        if (const char* text = GlyphText(static_cast<unsigned char>(bytes[i]))) {
            const size_t len = std::strlen(text);
            std::memcpy(shown + used, text, len);
            used += len;
        } else {
            shown[used++] = bytes[i];
        }
    }
    std::fwrite(shown, 1, used, out);
}

// Every output byte passes here: standard output first, then the transcript.
static void Emit(const char* bytes, size_t n) {
    if (n == 0) return;
    FILE* out = outputOverride ? outputOverride : stdout;
    if (stdoutIsTerminal)
        WriteToTerminal(out, bytes, n);
    else
        std::fwrite(bytes, 1, n, out);
    std::fflush(out);
    if (transcript) {
        std::fwrite(bytes, 1, n, transcript);
        std::fflush(transcript);
    }
    lastByteWritten = bytes[n - 1];
}

// One conversion whose text did not fit the common buffer: strings are written straight,
// anything else is cut at the buffer's size.
template <typename T>
static void EmitConversion(const char* directive, int stars, const int* starValues, T value) {
    char text[512];
    int n;
    if (stars == 0)
        n = std::snprintf(text, sizeof text, directive, value);
    else if (stars == 1)
        n = std::snprintf(text, sizeof text, directive, starValues[0], value);
    else
        n = std::snprintf(text, sizeof text, directive, starValues[0], starValues[1], value);
    if (n < 0) return;
    Emit(text, size_t(n) < sizeof text ? size_t(n) : sizeof text - 1);
}

static void EmitString(const char* directive, const int* starValues, const char* s) {
    if (!s) s = "(null)";
    // Width and precision of %s, read from the directive (or its stars).
    const char* p = directive + 1;
    bool left = false;
    while (std::strchr("-+ #0'", *p)) left |= *p++ == '-';
    int width = 0, precision = -1, star = 0;
    if (*p == '*') {
        width = starValues[star++];
        ++p;
    } else {
        while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
    }
    if (width < 0) {
        left = true;
        width = -width;
    }
    if (*p == '.') {
        ++p;
        precision = 0;
        if (*p == '*') {
            precision = starValues[star++];
            ++p;
        } else {
            while (*p >= '0' && *p <= '9') precision = precision * 10 + (*p++ - '0');
        }
    }
    const size_t length = precision >= 0 ? strnlen(s, size_t(precision)) : std::strlen(s);
    static const char blanks[] = "                                ";
    size_t pad = size_t(width) > length ? size_t(width) - length : 0;
    if (left) Emit(s, length);
    while (pad > 0) {
        const size_t step = pad < sizeof blanks - 1 ? pad : sizeof blanks - 1;
        Emit(blanks, step);
        pad -= step;
    }
    if (!left) Emit(s, length);
}

// The text is longer than the buffer: write it conversion by conversion.
static void EmitInParts(const char* format, va_list ap) {
    const char* p = format;
    while (*p) {
        if (*p != '%') {
            const char* next = std::strchr(p, '%');
            const size_t n = next ? size_t(next - p) : std::strlen(p);
            Emit(p, n);
            p += n;
            continue;
        }
        if (p[1] == '%') {
            Emit("%", 1);
            p += 2;
            continue;
        }
        char directive[32];
        size_t len = 0;
        int stars = 0, starValues[2] = {0, 0};
        directive[len++] = *p++;
        auto take = [&](char c) {
            if (len < sizeof directive - 2) directive[len++] = c;
        };
        while (*p && std::strchr("-+ #0'", *p)) take(*p++);
        for (int part = 0; part < 2; ++part) {
            if (part == 1) {
                if (*p != '.') break;
                take(*p++);
            }
            if (*p == '*') {
                if (stars < 2) starValues[stars++] = va_arg(ap, int);
                take(*p++);
            } else {
                while (*p >= '0' && *p <= '9') take(*p++);
            }
        }
        int longs = 0;
        char size = 0;
        while (*p && std::strchr("hlLjzt", *p)) {
            if (*p == 'l') ++longs;
            if (*p != 'l' && *p != 'h') size = *p;
            take(*p++);
        }
        const char conv = *p;
        if (!conv) break;
        take(*p++);
        directive[len] = 0;
        switch (conv) {
        case 'd':
        case 'i':
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            if (size == 'j')
                EmitConversion(directive, stars, starValues, va_arg(ap, intmax_t));
            else if (size == 'z')
                EmitConversion(directive, stars, starValues, va_arg(ap, size_t));
            else if (size == 't')
                EmitConversion(directive, stars, starValues, va_arg(ap, ptrdiff_t));
            else if (longs >= 2)
                EmitConversion(directive, stars, starValues, va_arg(ap, long long));
            else if (longs == 1)
                EmitConversion(directive, stars, starValues, va_arg(ap, long));
            else
                EmitConversion(directive, stars, starValues, va_arg(ap, int));
            break;
        case 'c':
            EmitConversion(directive, stars, starValues, va_arg(ap, int));
            break;
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            if (size == 'L')
                EmitConversion(directive, stars, starValues, va_arg(ap, long double));
            else
                EmitConversion(directive, stars, starValues, va_arg(ap, double));
            break;
        case 's':
            EmitString(directive, starValues, va_arg(ap, const char*));
            break;
        case 'p':
            EmitConversion(directive, stars, starValues, va_arg(ap, void*));
            break;
        case 'n':
            (void)va_arg(ap, void*); // nothing is counted back
            break;
        default:
            Emit(directive, len);
            break;
        }
    }
}

static void VPrint(const char* format, va_list ap) {
    char text[4096];
    va_list copy;
    va_copy(copy, ap);
    const int n = std::vsnprintf(text, sizeof text, format, copy);
    va_end(copy);
    if (n < 0) return;
    if (size_t(n) < sizeof text)
        Emit(text, size_t(n));
    else
        EmitInParts(format, ap);
}

void Print(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    VPrint(format, ap);
    va_end(ap);
}

void ReportError(const char* source, int line, const char* format, ...) {
    if (uciMode == 1)
        Print("info string error in %s(%d): ", source, line);
    else
        Print("Error in %s(%d): ", source, line);
    va_list ap;
    va_start(ap, format);
    if (uciMode == 1) {
        // A UCI report is one protocol line: a control byte of echoed input (a second CR,
        // say) must not look like a line end to the partner.
        char text[1024];
        const int n = std::vsnprintf(text, sizeof text, format, ap);
        const size_t length = n < 0 ? 0 : size_t(n) < sizeof text ? size_t(n) : sizeof text - 1;
        for (size_t i = 0; i < length; ++i)
            if (static_cast<unsigned char>(text[i]) < 0x20 && (text[i] != '\n' || i + 1 < length))
                text[i] = ' ';
        Emit(text, length);
    } else {
        VPrint(format, ap);
    }
    va_end(ap);
    if (uciMode == 1 && lastByteWritten != '\n') Print("\n");
}

void OpenTranscript(const char* path) {
    transcript = std::fopen(path, "w");
    if (transcript) std::setvbuf(transcript, transcriptBuffer, _IOFBF, sizeof transcriptBuffer);
}

void CloseTranscript() {
    if (!transcript) return;
    std::fputs("--- normal process shutdown ---", transcript);
    std::fclose(transcript);
    transcript = nullptr;
}

void TranscriptInput(const char* line, bool interrupted) {
    if (!transcript) return;
    std::fputs(">>", transcript);
    std::fputs(line, transcript);
    std::fputs(interrupted ? "(interrupted)\n" : "\n", transcript);
    std::fflush(transcript);
}
