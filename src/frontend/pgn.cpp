// Saved games: standard algebraic notation, FEN text and the PGN file.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "frontend/frontend.h"
#include "movegen/generate.h"

static constexpr char files[] = "abcdefgh";
static constexpr char ranks[] = "12345678";
static constexpr char pieceLetters[] = " PNBRQK";

void SanText(Position& pos, Move move, char* buf) {
    Move legal[MaxMoves];
    const int count = LegalMoves(pos, legal, DropKingCaptures);
    const int piece = MovePiece(move), from = MoveFrom(move), to = MoveTo(move);
    const int kind = MoveKindOf(move);
    char* p = buf;
    if (kind == MoveCastle) {
        p += std::sprintf(p, "%s", CastlingWingOf(to) == SmallWing ? "O-O" : "O-O-O");
    } else {
        const bool capture = MoveCaptured(move) || kind == MoveEnPassant;
        if (piece == Pawn) {
            if (capture) *p++ = files[Line(from)];
        } else {
            *p++ = pieceLetters[piece];
            // Name the from-file, else the from-rank, else both, as far as another piece
            // of the same type could reach the same square.
            bool rival = false, sameFile = false, sameRank = false;
            for (int i = 0; i < count; ++i) {
                const int other = MoveFrom(legal[i]);
                if (MovePiece(legal[i]) != piece || MoveTo(legal[i]) != to || other == from)
                    continue;
                rival = true;
                sameFile |= Line(other) == Line(from);
                sameRank |= Rank(other) == Rank(from);
            }
            if (rival && (!sameFile || sameRank)) *p++ = files[Line(from)];
            if (rival && sameFile) *p++ = ranks[Rank(from)];
        }
        if (capture) *p++ = 'x';
        *p++ = files[Line(to)];
        *p++ = ranks[Rank(to)];
        if (kind == MovePromotion) {
            *p++ = '=';
            *p++ = pieceLetters[MovePromotionCode(move) + 2];
        }
    }
    UndoRecord undo;
    DoMove(pos, move, undo);
    SwitchSides(pos);
    if (IsAttacked(pos, pos.kingSquare[pos.sideToMove]))
        *p++ = LegalMoves(pos, legal, DropKingCaptures) ? '+' : '#';
    SwitchSides(pos);
    UndoMove(pos, undo);
    *p = 0;
}

void FenText(const Position& pos, char* buf) {
    static constexpr char fenPieces[] = " PNBRQK pnbrqk";
    char* p = buf;
    for (int rank = 7; rank >= 0; --rank) {
        int blanks = 0;
        for (int file = 0; file < 8; ++file) {
            const int code = pos.board[rank * 8 + file];
            if (!code) {
                ++blanks;
                continue;
            }
            if (blanks) *p++ = char('0' + blanks);
            blanks = 0;
            *p++ = fenPieces[code > 0 ? code : 7 - code];
        }
        if (blanks) *p++ = char('0' + blanks);
        if (rank) *p++ = '/';
    }
    *p++ = ' ';
    *p++ = pos.sideToMove == White ? 'w' : 'b';
    *p++ = ' ';
    const char* rights = p;
    for (int c = White; c >= Black; --c)
        for (int w = SmallWing; w <= GreatWing; ++w) {
            if (pos.alreadyMoved[c] & 1 << w) continue;
            // X-FEN: the letter of the wing for its outermost rook, else the rook's file.
            const CastlingWing& wing = pos.castling.wing[c][w];
            const int8_t rook = int8_t(c == White ? Rook : -Rook);
            bool outermost = true;
            const int step = w == SmallWing ? 1 : -1;
            for (int f = Line(wing.rookFrom) + step; f >= 0 && f <= 7; f += step)
                outermost &= pos.board[Rank(wing.rookFrom) * 8 + f] != rook;
            const char letter = outermost ? "KQ"[w] : char('A' + Line(wing.rookFrom));
            *p++ = c == White ? letter : char(letter | 0x20);
        }
    if (p == rights) *p++ = '-';
    *p++ = ' ';
    if (pos.epSquare) {
        *p++ = files[Line(pos.epSquare)];
        *p++ = ranks[Rank(pos.epSquare)];
    } else {
        *p++ = '-';
    }
    std::sprintf(p, " %d %d", pos.halfmoveClock, pos.moveNumber);
}

// The move a game record made, rebuilt from what the record saved.
static Move RecordedMove(const UndoRecord& undo) {
    const int promotion = undo.kind == MovePromotion ? undo.placed - 2 : 0;
    return MakeMove(undo.piece, undo.from, undo.to, undo.kind, promotion, undo.captured);
}

// Movetext lines stay within the width PGN readers expect.
static void WrapWord(FILE* file, const char* word, int& column) {
    const int length = int(std::strlen(word));
    if (column > 0 && column + 1 + length > 79) {
        std::fputc('\n', file);
        column = 0;
    }
    if (column > 0) {
        std::fputc(' ', file);
        ++column;
    }
    std::fputs(word, file);
    column += length;
}

bool pgnFilesAllowed = true;

// The PGN text of the game into file; returns 0 when a write failed.
static bool WritePgn(const Position& pos, FILE* file, int personColour, const char* result) {
    // The game is replayed on a copy from its first position.
    static Position game;
    game = pos;
    for (int i = 0; i < gamePliesPlayed; ++i) {
        UnpassGameMove(game);
        UndoMove(game, game.history[game.gamePly]);
    }
    char fen[128];
    FenText(game, fen);
    // A Chess960 game always names its start position.
    const bool setUp =
        chess960 || std::strcmp(fen, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char date[16] = "????.??.??";
    if (localtime_r(&now, &local)) std::strftime(date, sizeof date, "%Y.%m.%d", &local);
    std::fprintf(file,
                 "[Event \"Vossik console game\"]\n[Site \"?\"]\n[Date \"%s\"]\n[Round \"-\"]\n",
                 date);
    std::fprintf(file, "[White \"%s\"]\n[Black \"%s\"]\n[Result \"%s\"]\n",
                 personColour == White ? "?" : "Vossik", personColour == Black ? "?" : "Vossik",
                 result);
    if (chess960) std::fprintf(file, "[Variant \"Chess960\"]\n");
    if (setUp) std::fprintf(file, "[SetUp \"1\"]\n[FEN \"%s\"]\n", fen);
    std::fputc('\n', file);

    int column = 0;
    for (int i = 0; i < gamePliesPlayed; ++i) {
        UndoRecord& undo = game.history[game.gamePly];
        const Move move = RecordedMove(undo);
        char word[32];
        if (game.sideToMove == White || i == 0) {
            std::snprintf(word, sizeof word, "%d%s", game.moveNumber,
                          game.sideToMove == White ? "." : "...");
            WrapWord(file, word, column);
        }
        SanText(game, move, word);
        WrapWord(file, word, column);
        DoMove(game, move, undo);
        PassGameMove(game);
    }
    WrapWord(file, result, column);
    std::fputc('\n', file);
    return std::fflush(file) == 0 && !std::ferror(file);
}

// A device or a pipe holds no saved game: it is written directly.
static int WriteDirectly(const Position& pos, const char* path, int personColour,
                         const char* result) {
    FILE* file = std::fopen(path, "w");
    if (!file) return 0;
    const bool written = WritePgn(pos, file, personColour, result);
    const int savedErrno = errno;
    if (std::fclose(file) != 0 || !written) {
        if (!written) errno = savedErrno;
        return 0;
    }
    return 1;
}

int SavePgn(const Position& pos, const char* path, int personColour, const char* result) {
    if (!pgnFilesAllowed) {
        errno = EPERM;
        return 0;
    }
    // A saved file is never written in place: the game goes into a new file beside it,
    // which replaces it only once it is complete on the disk. A failure leaves the old game.
    char target[PATH_MAX];
    mode_t mode = 0;
    struct stat old {};
    if (stat(path, &old) == 0) {
        if (S_ISDIR(old.st_mode)) {
            errno = EISDIR;
            return 0;
        }
        if (!S_ISREG(old.st_mode)) return WriteDirectly(pos, path, personColour, result);
        // A file without write permission is kept, also for root: a rename would not ask.
        if (access(path, W_OK) != 0 || !(old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) {
            errno = EACCES;
            return 0;
        }
        // Through a link the file it points to is replaced, not the link.
        if (!realpath(path, target)) return 0;
        mode = old.st_mode & 07777;
    } else {
        if (errno != ENOENT) return 0;
        if (std::snprintf(target, sizeof target, "%s", path) >= int(sizeof target)) {
            errno = ENAMETOOLONG;
            return 0;
        }
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    const char* slash = std::strrchr(target, '/');
    char temporary[PATH_MAX + 16];
    const int folderLength = slash ? int(slash - target + 1) : 0;
    if (std::snprintf(temporary, sizeof temporary, "%.*s.%s.XXXXXX", folderLength, target,
                      target + folderLength) >= int(sizeof temporary)) {
        errno = ENAMETOOLONG;
        return 0;
    }
    const int fd = mkstemp(temporary);
    if (fd < 0) return 0;
    FILE* file = fdopen(fd, "w");
    if (!file) {
        const int savedErrno = errno;
        close(fd);
        unlink(temporary);
        errno = savedErrno;
        return 0;
    }
    bool saved =
        fchmod(fd, mode) == 0 && WritePgn(pos, file, personColour, result) && fsync(fd) == 0;
    int savedErrno = errno;
    if (std::fclose(file) != 0 && saved) {
        saved = false;
        savedErrno = errno;
    }
    if (saved && rename(temporary, target) != 0) {
        saved = false;
        savedErrno = errno;
    }
    if (!saved) {
        unlink(temporary);
        errno = savedErrno;
        return 0;
    }
    // The new name itself must reach the disk too.
    char folder[PATH_MAX + 2];
    std::snprintf(folder, sizeof folder, "%.*s", folderLength ? folderLength : 1,
                  folderLength ? target : ".");
    const int folderFd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        fsync(folderFd);
        close(folderFd);
    }
    return 1;
}
