// The driver and the console dialect: board diagram, prompt, dot commands, the human's
// move and the engine's reply.
#include <csignal>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "eval/eval.h"
#include "frontend/frontend.h"
#include "frontend/io.h"
#include "search/search.h"
#include "search/selective.h"

int uciMode = 0;
char pendingCommand[MaxLineLength];
int gamePliesPlayed = 0;
// Blank, pawn, knight, bishop, rook, queen, king: bytes of code page 437.
const unsigned char pieceGlyph[8] = {0x20, 0xF8, 0x58, 0x1E, 0xD2, 0x04, 0x01, 0x00};

static char lineBuffer[MaxLineLength];

static const char border[] = "+---+---+---+---+---+---+---+---+\n";

void ShowBoard(const Position& pos) {
    Print("\n");
    for (int rank = 7; rank >= 0; --rank) {
        char row[8 * 4 + 1];
        for (int file = 0; file < 8; ++file) {
            const int code = pos.board[rank * 8 + file];
            const char glyph = char(pieceGlyph[code < 0 ? -code : code]);
            char* cell = row + file * 4;
            cell[0] = '|';
            cell[1] = code < 0 ? '(' : ' ';
            cell[2] = code ? glyph : ' ';
            cell[3] = code < 0 ? ')' : ' ';
        }
        row[8 * 4] = 0;
        Print("%s%s| %d\n", border, row, rank + 1);
    }
    Print("%s  a   b   c   d   e   f   g   h  \n\n", border);
    if (IsAttacked(pos, pos.kingSquare[pos.sideToMove]))
        Print("      +===================+\n"
              "      | ! ! C H E C K ! ! |\n"
              "      +===================+\n");
    Print("\n");
    Print("\n%d%s> ", pos.moveNumber, pos.sideToMove == White ? ". (white)" : "... (black)");
}

// Takes back the last two plies, but never reaches behind the start of this game.
static void TakeBack(Position& pos) {
    if (pos.moveNumber < 2 || gamePliesPlayed < 2) return;
    for (int i = 0; i < 2; ++i) {
        UnpassGameMove(pos);
        UndoMove(pos, pos.history[pos.gamePly]);
    }
    gamePliesPlayed -= 2;
}

static void DotCommand(Position& pos, const char* line) {
    switch (line[1]) {
    case 'e':
        Evaluate(pos, 1);
        break;
    case 'h':
        GoCommand(pos, "infinite");
        break;
    case 'l':
        if (line[2] >= '1' && line[2] <= '9') {
            Print("New search depth: %d", line[2] - '0');
            EngineSettings[SettingConsoleDepth] = line[2] - '0';
        }
        break;
    case 'q':
        EngineSettings[SettingKeepRunning] = 0;
        break;
    case 's':
        selectiveSearch = !selectiveSearch;
        Print("Search mode: %s", selectiveSearch ? "selective" : "full width");
        break;
    case 'u':
        TakeBack(pos);
        break;
    default:
        break;
    }
}

// Makes a game move into the history entry at gamePly; with `human` set a move that
// leaves the mover's king attacked is taken back. Returns 1 when the game goes on.
static int PlayGameMove(Position& pos, Move move, bool human) {
    UndoRecord& undo = pos.history[pos.gamePly];
    DoMove(pos, move, undo);
    if (human && IsAttacked(pos, pos.kingSquare[pos.sideToMove])) {
        Print("illegal move, you're in check!");
        UndoMove(pos, undo);
        return 0;
    }
    int score = 0;
    IsDraw(pos, score, 1);
    if (AnnounceGameEnd(pos)) return 0;
    PassGameMove(pos);
    gamePliesPlayed += 1;
    return 1;
}

static void HumanMove(Position& pos, const char* line) {
    const Move move = ParseMove(pos, line);
    if (!move) return;
    // The human's move and the engine's reply both need a history entry.
    if (pos.gamePly + 2 > MaxGamePlies) {
        ReportError("console", __LINE__, "The game is too long: no room for another move.");
        return;
    }
    if (!PlayGameMove(pos, move, true)) return;

    char depth[16];
    std::snprintf(depth, sizeof depth, "depth %c", char('0' + EngineSettings[SettingConsoleDepth]));
    GoCommand(pos, depth);
    if (AnnounceGameEnd(pos)) return;
    const Move reply = Move(pos.bestRootMove);
    if (!reply) {
        ReportError("console", __LINE__, "No move found.");
        return;
    }
    if (!PlayGameMove(pos, reply, false)) return;
    Print("      |--> My move: ");
    MAROPrintMove(reply);
    Print("\n");
}

void HandleLine(Position& pos, const char* line) {
    // The evaluation's reference castling state for this command.
    pos.startAlreadyMoved[Black] = pos.alreadyMoved[Black];
    pos.startAlreadyMoved[White] = pos.alreadyMoved[White];

    const int startedInUci = uciMode;
    if (!std::strcmp(line, "uci")) {
        UciIdentify();
        uciMode = 1;
    }
    if (!std::strcmp(line, "maro")) {
        uciMode = 0;
        if (startedInUci) return;
    }
    if (uciMode != startedInUci) return;

    if (uciMode) {
        std::snprintf(pendingCommand, sizeof pendingCommand, "%s", line);
        while (pendingCommand[0]) UciCommand(pos, pendingCommand);
        return;
    }
    if (line[0] == '.')
        DotCommand(pos, line);
    else
        HumanMove(pos, line);
}

int RunDriver(Position& pos) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    stdoutIsTerminal = isatty(STDOUT_FILENO);
    // A partner that hangs up must not kill the engine in the middle of a write.
    std::signal(SIGPIPE, SIG_IGN);
    OpenTranscript("main.out");
    Print("Vossik Chess Engine(TK)\nMARO Interface initialized.\n\n");

    while (EngineSettings[SettingKeepRunning]) {
        if (!uciMode) ShowBoard(pos);
        // End of input or a broken channel ends the run as ".q" does.
        if (ReadLine(lineBuffer, sizeof lineBuffer) < 0) break;
        TranscriptInput(lineBuffer, false);
        HandleLine(pos, lineBuffer);
    }
    CloseTranscript();
    return 0;
}
