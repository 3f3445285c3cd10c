// The driver and the console dialect: board diagram, prompt, dot commands, the human's
// move and the engine's reply.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <unistd.h>

#include "channels/io.h"
#include "channels/platform.h"
#include "eval/eval.h"
#include "eval/network.h"
#include "frontend/frontend.h"
#include "movegen/generate.h"
#include "search/search.h"
#include "search/selective.h"
#include "search/strength.h"

char pendingCommand[MaxLineLength];
int gamePliesPlayed = 0;

static char lineBuffer[MaxLineLength];

int humanColour = White;
// A game has ended or ".n" was given: the engine opens the next game if it plays White.
static bool gameRestarted = false;
// After ".p" the finished game is saved again, into the same file.
static bool saveAtEnd = false;
static char savePath[4096];

static const char border[] = "+---+---+---+---+---+---+---+---+\n";

void ResetConsole() {
    humanColour = White;
    gameRestarted = false;
    saveAtEnd = false;
}

// The diagram, with the check box when the side to move is in check.
void ShowDiagram(const Position& pos) {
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
}

void ShowBoard(const Position& pos) {
    ShowDiagram(pos);
    Print("\n");
    Print("\n%d%s> ", pos.moveNumber, pos.sideToMove == White ? ". (white)" : "... (black)");
}

// Takes back the last two plies, but never reaches behind the start of this game.
static void TakeBack(Position& pos) {
    if (pos.moveNumber < 2 || gamePliesPlayed < 2) {
        ReportError("console", __LINE__, "Nothing to take back.");
        return;
    }
    for (int i = 0; i < 2; ++i) {
        UnpassGameMove(pos);
        UndoMove(pos, pos.history[pos.gamePly]);
    }
    gamePliesPlayed -= 2;
}

static void PrintHelp() {
    char strength[16] = "off";
    if (strengthLimited) std::snprintf(strength, sizeof strength, "%d", strengthElo);
    Print("Commands:\n"
          "  .?  (or help, ?)  this list\n"
          "  .n                new game\n"
          "  .w / .b           you play White / Black; the engine moves when it is its turn\n"
          "  .f FEN            set up a position; you play the side to move\n"
          "  .p [FILE]         save the game as PGN (vossik-YYYYMMDD-HHMMSS.pgn if no FILE);\n"
          "                    the game is saved there again when it ends\n"
          "  .u                take back your last move and the engine's reply\n"
          "  .l1 ... .l9       search depth of the engine (now %d)\n"
          "  .s                switch between the full-width and the selective search\n"
          "  .r ELO / .r off   play at this strength (%d to %d, Stockfish's UCI_Elo scale)\n"
          "                    instead of the search depth, or at full strength (now %s)\n"
          "  .e                evaluation report (scores for White)\n"
          "  .t                evaluation by the trained network on or off (now %s)\n"
          "  .h                analyse until a key is pressed\n"
          "  .q                quit\n"
          "Moves: e2e4, e2-e4, Ng1f3, e7e8q or short: e4, Nf3, exd5, Nbd2, e8=Q, O-O, O-O-O.\n"
          "Pieces: English N B R Q K or German S L T K (queen Q in both). A short \"B\" is the\n"
          "b-file: write a bishop L (Lc4) or B with its from-square (Bf1c4).\n"
          "A key pressed while the engine thinks makes it move at once.",
          EngineSettings[SettingConsoleDepth], StrengthMinElo, StrengthMaxElo, strength,
          evalNetwork ? "on" : "off");
}

static const char* ResultText(int state) {
    switch (state) {
    case GameOn:
        return "*";
    case WhiteMated:
        return "0-1";
    case BlackMated:
        return "1-0";
    default:
        return "1/2-1/2";
    }
}

// Writes the game into path; on success later game ends save into the same file.
static void SaveGame(const Position& pos, const char* path, const char* result) {
    if (!SavePgn(pos, path, humanColour, result)) {
        ReportError("console", __LINE__, "Cannot save the game in %s: %s", path,
                    std::strerror(errno));
        return;
    }
    Print("Game saved in %s", path);
    if (path != savePath) std::snprintf(savePath, sizeof savePath, "%s", path);
    saveAtEnd = true;
}

static void SaveCommand(const Position& pos, const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    size_t length = std::strlen(text);
    while (length && (text[length - 1] == ' ' || text[length - 1] == '\t')) --length;
    char path[sizeof savePath];
    if (length >= sizeof path) {
        ReportError("console", __LINE__, "Cannot save the game: the file name is too long.");
        return;
    }
    if (length) {
        std::snprintf(path, sizeof path, "%.*s", int(length), text);
    } else {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        std::strftime(path, sizeof path, "vossik-%Y%m%d-%H%M%S.pgn", &local);
    }
    SaveGame(pos, path, ResultText(GameOn));
}

// Every game end of the console passes here: the game is saved when the person asked for
// it, then announced, and the next game begins.
static int EndOfGame(Position& pos) {
    if (pos.gameState == GameOn) return 0;
    if (saveAtEnd) SaveGame(pos, savePath, ResultText(pos.gameState));
    saveAtEnd = false;
    AnnounceGameEnd(pos);
    gameRestarted = true;
    return 1;
}

// Mate or stalemate of the side to move, or GameOn.
static int MateOrStalemate(Position& pos) {
    Move moves[MaxMoves];
    if (LegalMoves(pos, moves, DropKingCaptures)) return GameOn;
    if (!IsAttacked(pos, pos.kingSquare[pos.sideToMove])) return DrawStalemate;
    return pos.sideToMove == White ? WhiteMated : BlackMated;
}

// The final position first, then the announcement.
static void ShowGameEnd(Position& pos, int state) {
    ShowDiagram(pos);
    pos.gameState = state;
    EndOfGame(pos);
}

// Makes a game move into the history entry at gamePly; with `human` set a move that
// leaves the mover's king attacked is taken back. Returns 1 when the game goes on.
static int PlayGameMove(Position& pos, Move move, bool human) {
    UndoRecord& undo = pos.history[pos.gamePly];
    DoMove(pos, move, undo);
    if (human && !MadeMoveIsLegal(pos, move)) {
        Print("illegal move, you're in check!");
        UndoMove(pos, undo);
        return 0;
    }
    int score = 0;
    IsDraw(pos, score, 1);
    // Passed before a draw is announced too, so that a saved game holds its last move.
    PassGameMove(pos);
    gamePliesPlayed += 1;
    return !EndOfGame(pos);
}

// The engine's move: searched, played and printed; a mate or stalemate on the board ends
// the game with the final position shown.
static void EngineMove(Position& pos) {
    if (const int state = MateOrStalemate(pos)) {
        ShowGameEnd(pos, state);
        return;
    }
    if (pos.gamePly + 1 > MaxGamePlies) {
        ReportError("console", __LINE__, "The game is too long: no room for another move.");
        return;
    }
    char depth[16];
    std::snprintf(depth, sizeof depth, "depth %d", int(EngineSettings[SettingConsoleDepth]));
    GoCommand(pos, depth);
    // The search records a mate in one as if the engine played Black; the console plays
    // the move and tells the mate from the board instead.
    if (pos.gameState == WhiteMated || pos.gameState == BlackMated) pos.gameState = GameOn;
    if (EndOfGame(pos)) return;
    const Move reply = Move(pos.bestRootMove);
    if (!reply) {
        ReportError("console", __LINE__, "No move found.");
        return;
    }
    if (!PlayGameMove(pos, reply, false)) return;
    const int state = MateOrStalemate(pos);
    Print("      |--> My move: ");
    MAROPrintMove(state == WhiteMated || state == BlackMated ? reply | MateMark : reply);
    Print("\n");
    if (state) ShowGameEnd(pos, state);
}

static void NewGameCommand(Position& pos) {
    NewGame(pos);
    gamePliesPlayed = 0;
    saveAtEnd = false;
    gameRestarted = true;
}

static void ChooseSide(Position& pos, int colour) {
    if (humanColour == colour) {
        ReportError("console", __LINE__, "You play %s already.",
                    colour == White ? "White" : "Black");
        return;
    }
    humanColour = colour;
    if (pos.sideToMove != colour) EngineMove(pos);
}

static void FenCommand(Position& pos, const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    if (!*text) {
        ReportError("console", __LINE__,
                    "A FEN must follow .f, e.g. .f 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
        return;
    }
    static char fen[MaxLineLength];
    std::snprintf(fen, sizeof fen, "%s", text);
    static Position previous;
    previous = pos;
    const int previousPlies = gamePliesPlayed;
    char* rest = nullptr;
    const char* refusal = nullptr;
    if (!SetUpFromFen(pos, fen, &rest, &refusal)) {
        if (refusal) ReportError("console", __LINE__, "%s", refusal);
        return;
    }
    if (rest) {
        pos = previous;
        gamePliesPlayed = previousPlies;
        ReportError("console", __LINE__, "FEN refused: text after its six fields: '%.40s'", rest);
        return;
    }
    humanColour = pos.sideToMove;
    saveAtEnd = false;
}

// ".r 1500" plays at that strength, ".r off" at full strength; anything else is refused
// and the strength stays.
static void StrengthCommand(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    if (!std::strcmp(text, "off")) {
        strengthLimited = false;
        Print("Strength: full");
        return;
    }
    char* end = nullptr;
    const long elo = std::strtol(text, &end, 10);
    while (end != text && (*end == ' ' || *end == '\t')) ++end;
    if (end == text || *end || elo < StrengthMinElo || elo > StrengthMaxElo) {
        char now[16] = "full";
        if (strengthLimited) std::snprintf(now, sizeof now, "%d", strengthElo);
        ReportError("console", __LINE__,
                    "Strength '%.20s' refused: .r %d to %d, or .r off (now %s).", text,
                    StrengthMinElo, StrengthMaxElo, now);
        return;
    }
    strengthLimited = true;
    strengthElo = int(elo);
    Print("Strength: %d", strengthElo);
}

static void DotCommand(Position& pos, const char* line) {
    switch (line[1]) {
    case '?':
        PrintHelp();
        break;
    case 'b':
        ChooseSide(pos, Black);
        break;
    case 'e':
        Evaluate(pos, 1);
        if (evalNetwork) {
            const int score = NetworkScore(pos);
            PrintEvalScore("network (EvalNetwork)", -1, 2,
                           pos.sideToMove == White ? score : -score);
        }
        break;
    case 'f':
        FenCommand(pos, line + 2);
        break;
    case 'h':
        GoCommand(pos, "infinite");
        break;
    case 'l':
        if (line[2] >= '1' && line[2] <= '9' && !line[3]) {
            Print("New search depth: %d", line[2] - '0');
            EngineSettings[SettingConsoleDepth] = line[2] - '0';
        } else {
            ReportError("console", __LINE__, "The search depth is 1 to 9, e.g. .l5; it stays %d.",
                        EngineSettings[SettingConsoleDepth]);
        }
        break;
    case 'n':
        NewGameCommand(pos);
        break;
    case 'p':
        SaveCommand(pos, line + 2);
        break;
    case 'q':
        EngineSettings[SettingKeepRunning] = 0;
        break;
    case 'r':
        StrengthCommand(line + 2);
        break;
    case 's':
        selectiveSearch = !selectiveSearch;
        Print("Search mode: %s", selectiveSearch ? "selective" : "full width");
        break;
    case 't':
        evalNetwork = !evalNetwork;
        Print("Evaluation: %s", evalNetwork ? "network" : "hand-written");
        break;
    case 'u':
        TakeBack(pos);
        break;
    case 'w':
        ChooseSide(pos, White);
        break;
    default:
        ReportError("console", __LINE__, "Unknown command '%.20s'; .? lists the commands.", line);
        break;
    }
}

static void HumanMove(Position& pos, const char* line) {
    const Move move = ParseMove(pos, line);
    if (!move) return;
    // The human's move and the engine's reply both need a history entry.
    if (pos.gamePly + 2 > MaxGamePlies) {
        ReportError("console", __LINE__, "The game is too long: no room for another move.");
        return;
    }
    if (PlayGameMove(pos, move, true)) EngineMove(pos);
}

char* TrimCommand(char* line) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (blank(*line)) ++line;
    size_t length = std::strlen(line);
    while (length && blank(line[length - 1])) --length;
    line[length] = 0;
    return line;
}

void HandleLine(Position& pos, const char* text) {
    static char command[MaxLineLength];
    std::snprintf(command, sizeof command, "%s", text);
    const char* line = TrimCommand(command);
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
    else if (!std::strcmp(line, "help") || !std::strcmp(line, "?"))
        PrintHelp();
    else
        HumanMove(pos, line);
    // A new game where the engine plays White: it opens at once.
    while (gameRestarted) {
        gameRestarted = false;
        if (pos.sideToMove != humanColour) EngineMove(pos);
    }
}

int RunDriver(Position& pos) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // A partner that hangs up must not kill the engine in the middle of a write.
    std::signal(SIGPIPE, SIG_IGN);
    OpenTranscript("main.out");
    Print("Vossik Chess Engine(TK)\nMARO Interface initialized.\n\n");

    bool lineRead = false;
    while (EngineSettings[SettingKeepRunning]) {
        // A partner on a pipe learns of a missing transcript in the dialect it has chosen
        // with its first line; a person at a terminal at once.
        if (lineRead || !stdinIsPipe) ReportTranscriptFailure();
        if (!uciMode) ShowBoard(pos);
        // End of input or a broken channel ends the run as ".q" does.
        if (ReadLine(lineBuffer, sizeof lineBuffer) < 0) break;
        TranscriptInput(lineBuffer, false);
        lineRead = true;
        HandleLine(pos, lineBuffer);
    }
    CloseTranscript();
    return 0;
}
