// Input polling on Linux. A pipe (or file) is asked for waiting bytes without reading
// them; a terminal is switched into non-canonical, no-echo mode while a console search
// runs, so that a single key press can be seen, consumed and never echoed.
#include "channels/platform.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "channels/io.h"

int stdinHandle = STDIN_FILENO;
int stdinIsPipe = 1;

static struct termios savedTerminal;
static volatile sig_atomic_t keyModeActive = 0;
static bool restoreInstalled = false;

// Async-signal-safe: tcsetattr is on the list, the flag is a sig_atomic_t.
static void RestoreTerminal() {
    if (keyModeActive) {
        tcsetattr(stdinHandle, TCSANOW, &savedTerminal);
        keyModeActive = 0;
    }
}

static void ApplyKeyMode() {
    struct termios raw = savedTerminal;
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(stdinHandle, TCSANOW, &raw) == 0) keyModeActive = 1;
}

static void SetHandler(int sig, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(sig, &action, nullptr);
}

// Delivers sig with its default action now: inside its own handler it is blocked.
static void RaiseDefault(int sig) {
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
}

static void OnFatalSignal(int sig) {
    RestoreTerminal();
    RaiseDefault(sig);
}

// Ctrl-Z: the shell gets its usual terminal while we are stopped, and the key mode
// comes back once we continue.
static void OnStopSignal(int sig) {
    const int errnoSaved = errno;
    const bool wasActive = keyModeActive;
    RestoreTerminal();
    RaiseDefault(sig);
    SetHandler(sig, OnStopSignal);
    if (wasActive) ApplyKeyMode();
    errno = errnoSaved;
}

static void InstallRestore() {
    if (restoreInstalled) return;
    restoreInstalled = true;
    std::atexit(RestoreTerminal);
    static const int fatal[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT};
    for (int sig : fatal) {
        struct sigaction old {};
        sigaction(sig, nullptr, &old);
        if (old.sa_handler == SIG_IGN) continue; // keep what the parent asked for
        SetHandler(sig, OnFatalSignal);
    }
    SetHandler(SIGTSTP, OnStopSignal);
}

void PrepareInput() {
    stdinHandle = STDIN_FILENO;
    if (!isatty(stdinHandle)) {
        stdinIsPipe = 1;
        return;
    }
    stdinIsPipe = 0;
    tcflush(stdinHandle, TCIFLUSH); // keys typed before the start are not moves
}

// Counted on the descriptor the line reader reads from.
static int BytesWaiting() {
    const int fd = InputDescriptor();
    struct pollfd p {};
    p.fd = fd;
    p.events = POLLIN;
    const int ready = poll(&p, 1, 0);
    if (ready < 0) return 1; // cannot tell: let the read decide
    if (ready == 0) return 0;
    int count = 0;
    // A hang-up or an exhausted file reports readable with no bytes: the read then
    // meets the end of input.
    if (ioctl(fd, FIONREAD, &count) < 0 || count <= 0) return 1;
    return count;
}

int InputWaiting() {
    if (LineHeld()) return 1;
    // A terminal in canonical mode only turns readable once a whole line is typed.
    return BytesWaiting();
}

int InputEnded() {
    if (LineHeld()) return 0; // a whole line is still to come, or the reader knows already
    const int fd = InputDescriptor();
    struct pollfd p {};
    p.fd = fd;
    p.events = POLLIN;
    int count = 0;
    // Readable (or hung up) with nothing in it: the writer has gone.
    return poll(&p, 1, 0) > 0 && ioctl(fd, FIONREAD, &count) == 0 && count == 0;
}

void EnterKeyMode() {
    if (stdinIsPipe || keyModeActive) return;
    if (tcgetattr(stdinHandle, &savedTerminal) != 0) return;
    InstallRestore();
    ApplyKeyMode();
}

void LeaveKeyMode() { RestoreTerminal(); }

int KeyWaiting() {
    if (stdinIsPipe || !keyModeActive) return 0;
    struct pollfd p {};
    p.fd = stdinHandle;
    p.events = POLLIN;
    return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

void KeyRead() {
    // One key may be several bytes (an arrow key is an escape sequence): take
    // everything that is waiting, so nothing of it reaches the next input line.
    char bytes[64];
    int count = 0;
    if (ioctl(stdinHandle, FIONREAD, &count) < 0 || count < 1) count = 1;
    while (count > 0) {
        const ssize_t got = read(stdinHandle, bytes, count < 64 ? size_t(count) : sizeof bytes);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        count -= int(got);
    }
}
