// The channels: line input, formatted output to standard output and the transcript.
#include "channels/io.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

int uciMode = 0;
FILE* outputOverride = nullptr;
const unsigned char pieceGlyph[8] = {0x20, 0xF8, 0x58, 0x1E, 0xD2, 0x04, 0x01, 0x00};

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

// ---------------------------------------------------------------------------------------
// Output

// The longest text one call writes: an echoed input line of the greatest length with the
// report around it.
constexpr size_t MaxOutputText = MaxLineLength + 1024;
static char formatted[MaxOutputText];
static char converted[3 * MaxOutputText]; // a byte becomes at most three

static int transcriptFd = -1;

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

// Length of the well-formed UTF-8 sequence at s (n bytes left), 0 when there is none.
static size_t SequenceLength(const unsigned char* s, size_t n) {
    const unsigned char c = s[0];
    if (c < 0x80) return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) low = 0xA0;  // no overlong forms
        if (c == 0xED) high = 0x9F; // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F; // nothing beyond U+10FFFF
    } else {
        return 0;
    }
    if (n < length || s[1] < low || s[1] > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if (s[i] < 0x80 || s[i] > 0xBF) return 0;
    return length;
}

// The text as UTF-8 into `converted`; with `glyphs` the piece glyph bytes become their
// characters. Returns the length.
static size_t ToUtf8(const char* text, size_t n, bool glyphs) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t used = 0;
    for (size_t i = 0; i < n;) {
        const size_t length = SequenceLength(bytes + i, n - i);
        const char* replacement = glyphs && length <= 1 ? GlyphText(bytes[i]) : nullptr;
        if (!replacement && length == 0) replacement = "\xEF\xBF\xBD"; // U+FFFD
        if (replacement) {
            const size_t r = std::strlen(replacement);
            std::memcpy(converted + used, replacement, r);
            used += r;
            ++i;
        } else {
            std::memcpy(converted + used, text + i, length);
            used += length;
            i += length;
        }
    }
    return used;
}

// Partial writes and interrupted writes are carried on; returns false on a failure.
static bool WriteAll(int fd, const char* bytes, size_t n) {
    while (n > 0) {
        const ssize_t done = write(fd, bytes, n);
        if (done < 0 && errno == EINTR) continue;
        if (done == 0) errno = EIO;
        if (done <= 0) return false;
        bytes += done;
        n -= size_t(done);
    }
    return true;
}

// The transcript's first failure since it was opened: errno, and whether it was the open.
static int transcriptFailure = 0;
static bool transcriptFailedToOpen = false;
static bool transcriptFailureReported = false;

static void NoteTranscriptFailure(int error, bool opening) {
    if (transcriptFailure) return;
    transcriptFailure = error ? error : EIO;
    transcriptFailedToOpen = opening;
}

// A transcript that fails once is closed: what it holds is the session up to there.
static void WriteTranscript(const char* bytes, size_t n) {
    if (transcriptFd < 0 || WriteAll(transcriptFd, bytes, n)) return;
    NoteTranscriptFailure(errno, false);
    close(transcriptFd);
    transcriptFd = -1;
}

// Every output byte passes here: standard output first, then the transcript.
static void Emit(const char* text, size_t n, bool glyphs) {
    if (n == 0) return;
    const size_t length = ToUtf8(text, n, glyphs);
    FILE* out = outputOverride ? outputOverride : stdout;
    std::fwrite(converted, 1, length, out);
    std::fflush(out);
    WriteTranscript(converted, length);
    lastByteWritten = converted[length - 1];
}

// Formats into `formatted`; returns the length (a longer text is cut at the buffer's end).
static size_t Format(const char* format, va_list ap) {
    const int n = std::vsnprintf(formatted, sizeof formatted, format, ap);
    if (n < 0) return 0;
    return size_t(n) < sizeof formatted ? size_t(n) : sizeof formatted - 1;
}

void Print(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const size_t n = Format(format, ap);
    va_end(ap);
    Emit(formatted, n, true);
}

void ReportError(const char* source, int line, const char* format, ...) {
    if (uciMode == 1)
        Print("info string error in %s(%d): ", source, line);
    else
        Print("Error in %s(%d): ", source, line);
    va_list ap;
    va_start(ap, format);
    const size_t n = Format(format, ap);
    va_end(ap);
    // A UCI report is one protocol line: a control byte of echoed input (a second CR,
    // say) must not look like a line end to the partner.
    if (uciMode == 1)
        for (size_t i = 0; i < n; ++i)
            if (static_cast<unsigned char>(formatted[i]) < 0x20 &&
                (formatted[i] != '\n' || i + 1 < n))
                formatted[i] = ' ';
    // Messages hold no glyphs: what they echo is shown as it was typed.
    Emit(formatted, n, false);
    if (uciMode == 1 && lastByteWritten != '\n') Print("\n");
}

// ---------------------------------------------------------------------------------------
// The transcript

static bool transcriptOn = true;
static bool transcriptIsFile = false; // a regular file of this run: removed when switched off
static char transcriptName[256];      // the name asked for
static char transcriptPath[256 + 16]; // the file written: the name or its -PID variant

// Opens path for writing under an exclusive lock, without waiting for it; only a file held
// is truncated, so a transcript another live process writes is never touched. Returns the
// descriptor, or -1 (with `heldElsewhere` set when another process holds the file).
static int OpenHeld(const char* path, bool& heldElsewhere) {
    heldElsewhere = false;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) return -1;
        struct stat opened {};
        if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            transcriptIsFile = false;
            return fd; // a device or a pipe: nothing to hold or truncate
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            heldElsewhere = true;
            close(fd);
            return -1;
        }
        // The previous holder may have removed the file before we locked it.
        struct stat named {};
        if (stat(path, &named) == 0 && named.st_dev == opened.st_dev &&
            named.st_ino == opened.st_ino) {
            // A file that cannot be emptied is written over from its start all the same.
            [[maybe_unused]] const int emptied = ftruncate(fd, 0);
            transcriptIsFile = true;
            return fd;
        }
        close(fd);
    }
    return -1;
}

static void StartTranscript() {
    bool heldElsewhere = false;
    transcriptFailure = 0;
    transcriptFailureReported = false;
    std::snprintf(transcriptPath, sizeof transcriptPath, "%s", transcriptName);
    transcriptFd = OpenHeld(transcriptPath, heldElsewhere);
    if (transcriptFd < 0 && !heldElsewhere) NoteTranscriptFailure(errno, true);
    if (transcriptFd >= 0 || !heldElsewhere) return;
    // Held by another engine: this run's own name, its process id before the extension.
    const char* slash = std::strrchr(transcriptName, '/');
    const char* dot = std::strrchr(slash ? slash : transcriptName, '.');
    const size_t stem = dot ? size_t(dot - transcriptName) : std::strlen(transcriptName);
    std::snprintf(transcriptPath, sizeof transcriptPath, "%.*s-%d%s", int(stem), transcriptName,
                  int(getpid()), dot ? dot : "");
    transcriptFd = OpenHeld(transcriptPath, heldElsewhere);
    if (transcriptFd < 0) NoteTranscriptFailure(errno, true);
}

void ReportTranscriptFailure() {
    if (!transcriptFailure || transcriptFailureReported) return;
    transcriptFailureReported = true;
    // A console message may still stand unended on its line.
    if (uciMode != 1 && lastByteWritten != '\n') Print("\n");
    ReportError("io", __LINE__,
                "The transcript %s cannot be %s: %s; the session is not recorded%s.",
                transcriptPath, transcriptFailedToOpen ? "opened" : "written",
                std::strerror(transcriptFailure), transcriptFailedToOpen ? "" : " from here on");
}

void OpenTranscript(const char* path) {
    CloseTranscript();
    std::snprintf(transcriptName, sizeof transcriptName, "%s", path);
    if (transcriptOn) StartTranscript();
}

void CloseTranscript() {
    transcriptName[0] = 0; // the run's transcript is over: switching on opens none
    if (transcriptFd < 0) return;
    static const char closing[] = "--- normal process shutdown ---";
    WriteTranscript(closing, sizeof closing - 1);
    if (transcriptFd >= 0) close(transcriptFd);
    transcriptFd = -1;
}

void SetTranscriptOn(bool on) {
    transcriptOn = on;
    if (!on) transcriptFailure = 0; // no record wanted: none is missed
    if (on && transcriptFd < 0 && transcriptName[0]) StartTranscript();
    if (on || transcriptFd < 0) return;
    // Removed while still held, so that no other engine can take the name meanwhile.
    if (transcriptIsFile) unlink(transcriptPath);
    close(transcriptFd);
    transcriptFd = -1;
}

bool TranscriptOn() { return transcriptOn; }

void TranscriptInput(const char* line, bool interrupted) {
    if (transcriptFd < 0) return;
    const size_t length = ToUtf8(line, strnlen(line, MaxLineLength), false);
    const char* end = interrupted ? "(interrupted)\n" : "\n";
    const size_t endLength = std::strlen(end);
    // One write: the record stands whole in the file.
    std::memmove(converted + 2, converted, length);
    std::memcpy(converted, ">>", 2);
    std::memcpy(converted + 2 + length, end, endLength);
    WriteTranscript(converted, 2 + length + endLength);
}
