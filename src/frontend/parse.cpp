// Move text and FEN into the engine's codes.
#include <cstdlib>
#include <cstring>

#include "board/tables.h"
#include "channels/io.h"
#include "frontend/frontend.h"

// Letter tables: the first occurrence counts, so a doubled letter changes nothing.
static constexpr char pieceLetters[] = "SsNnLlBbTtRrQqQqKkKk"; // type = i / 4 + 2
static constexpr char fileLetters[] = "AaBbCcDdEeFfGgHh";      // file = i / 2
static constexpr char rankDigits[] = "12345678";

static int IndexIn(const char* table, char c) {
    if (!c) return -1;
    const char* at = std::strchr(table, c);
    return at ? int(at - table) : -1;
}
static int PieceLetterType(char c) {
    const int i = IndexIn(pieceLetters, c);
    return i < 0 ? -1 : i / 4 + 2;
}
static int FileOf(char c) {
    const int i = IndexIn(fileLetters, c);
    return i < 0 ? -1 : i / 2;
}
static int RankOf(char c) { return IndexIn(rankDigits, c); }

static Bitboard OwnBits(const Position& pos, int colour, int type) {
    switch (type) {
    case Pawn:
        return pos.pawnBits[colour];
    case Knight:
        return pos.knightBits[colour];
    case Bishop:
        return pos.bishopBits[colour];
    case Rook:
        return pos.rookBits[colour];
    case Queen:
        return pos.queenBits[colour];
    default:
        return bitMask[pos.kingSquare[colour]];
    }
}

// The squares a piece of the side to move could reach from `from`, own king's safety aside.
static Bitboard Targets(const Position& pos, int type, int from) {
    const int us = pos.sideToMove, them = us ^ 1;
    const Bitboard own = pos.colourBits[us], occ = pos.occupiedBits;
    switch (type) {
    case Pawn: {
        Bitboard prey = pos.colourBits[them];
        if (pos.epSquare) prey |= bitMask[pos.epSquare];
        Bitboard reach = pawnAttacks[from][us] & prey;
        const Bitboard step = pawnStep[from][us];
        if (step && !(step & occ)) {
            reach |= step;
            const Bitboard second = pawnStep[FirstBit(step)][us];
            if (RelativeRank(us, from) == 1 && second && !(second & occ)) reach |= second;
        }
        return reach;
    }
    case Knight:
        return knightAttacks[from] & ~own;
    case Bishop:
        return BishopAttacksOf(occ, from) & ~own;
    case Rook:
        return RookAttacksOf(occ, from) & ~own;
    case Queen:
        return (BishopAttacksOf(occ, from) | RookAttacksOf(occ, from)) & ~own;
    default: {
        Bitboard reach = kingAttacks[from] & ~own;
        const int home = us == White ? 0 : 56;
        const int castlings = LegalCastlings(pos);
        if (castlings & 1) reach |= bitMask[home + 6];
        if (castlings & 2) reach |= bitMask[home + 2];
        return reach;
    }
    }
}

static Move CastleWord(const Position& pos, bool small) {
    const int us = pos.sideToMove, home = us == White ? 0 : 56;
    if (LegalCastlings(pos) & (small ? 1 : 2))
        return MakeMove(King, home + 4, home + (small ? 6 : 2), MoveCastle);
    ReportError("parse", __LINE__, "%s Castling not allowed, alreadymoved-flag = %d.\n",
                small ? "Small" : "Great", pos.alreadyMoved[us]);
    return 0;
}

Move ParseMove(const Position& pos, const char* text) {
    const int length = int(std::strlen(text));
    if (length == 0) return 0;
    int end = length - 1;

    int promotionType = PieceLetterType(text[end]);
    if (promotionType > 0)
        --end;
    else
        promotionType = Queen;
    // Decorations shorten the text once each, wherever they stand.
    if (std::strchr(text, '=')) --end;
    if (std::strchr(text, '+')) --end;
    if (std::strchr(text, '#')) --end;

    if (!std::strcmp(text, "o-o") || !std::strcmp(text, "0-0") || !std::strcmp(text, "O-O"))
        return CastleWord(pos, true);
    if (!std::strcmp(text, "o-o-o") || !std::strcmp(text, "0-0-0") || !std::strcmp(text, "O-O-O"))
        return CastleWord(pos, false);

    // Read backwards: to-square, separator, from-rank, from-file, piece letter.
    if (end < 1) return 0;
    const int toRank = RankOf(text[end]), toFile = FileOf(text[end - 1]);
    if (toRank < 0 || toFile < 0) return 0;
    const int to = toRank * 8 + toFile;
    int fromFile = -1, fromRank = -1, type = NoPiece;
    int i = end - 2;
    if (i < 0) {
        type = Pawn;
    } else {
        char c = text[i];
        if (c == '-' || c == ':' || c == 'x') {
            if (--i < 0) return 0;
            c = text[i];
        }
        bool more = true;
        if (RankOf(c) >= 0) {
            fromRank = RankOf(c);
            if (--i < 0)
                more = false;
            else
                c = text[i];
        }
        // The file test comes first: a "B" here is the b-file.
        if (more && FileOf(c) >= 0) {
            fromFile = FileOf(c);
            if (--i < 0) {
                more = false;
                if (fromRank < 0) type = Pawn;
            } else {
                c = text[i];
            }
        }
        if (more && PieceLetterType(c) > 0) type = PieceLetterType(c);
    }

    const int us = pos.sideToMove;
    if (fromFile >= 0 && fromRank >= 0) {
        const int standing = std::abs(pos.board[fromRank * 8 + fromFile]);
        if (type == NoPiece)
            type = standing;
        else if (type != standing)
            return 0;
    }
    if (type == NoPiece) return 0;

    Bitboard candidates = OwnBits(pos, us, type);
    if (fromFile >= 0) candidates &= fileMask[fromFile];
    if (fromRank >= 0) candidates &= rankMask[fromRank];
    for (int s = 0; s < 64; ++s)
        if ((candidates & bitMask[s]) && !(Targets(pos, type, s) & bitMask[to]))
            candidates &= notBitMask[s];

    if (!candidates) {
        ReportError("parse", __LINE__, "Impossible Move.");
        return 0;
    }
    if (PopCount(candidates) > 1) {
        if (uciMode == 1) {
            // A UCI report is one line: the candidates as squares instead of the grid.
            char squares[64 * 3];
            int n = 0;
            for (Bitboard left = candidates; left; left &= left - 1) {
                const int s = FirstBit(left);
                SquareText(s, squares + n);
                n += 2;
                squares[n++] = ' ';
            }
            squares[n - 1] = 0;
            ReportError("parse", __LINE__, "Unclear Move: %s", squares);
        } else {
            ReportError("parse", __LINE__, "Unclear Move:\n");
            PrintBitboard(candidates);
        }
        return 0;
    }

    const int from = FirstBit(candidates);
    const int promotion = promotionType - 2;
    int kind = MoveNormal;
    if (type == King) {
        if (std::abs(Line(from) - Line(to)) == 2) kind = MoveCastle;
    } else if (type == Pawn) {
        const Bitboard step = pawnStep[from][us];
        if (RelativeRank(us, from) == 1 && step && (pawnStep[FirstBit(step)][us] & bitMask[to]))
            kind = MoveDoublePush;
        if (!pos.board[to] && Line(from) != Line(to)) kind = MoveEnPassant;
        if (RelativeRank(us, to) == 7) {
            kind = MovePromotion;
            if (promotion > 3) {
                ReportError("parse", __LINE__, "Illegal Promotion!");
                return 0;
            }
        }
    }
    // Every parsed move carries the promotion code (queen when no letter was given), unlike
    // a generated one; only promotions read it, and the transcript's move codes keep it.
    return MakeMove(type, from, to, kind, promotion & 3, std::abs(pos.board[to]));
}

// FEN fields are runs of non-blanks; returns the next one (NUL-terminated in place) or null.
static char* NextField(char*& cursor, char* textEnd) {
    while (cursor < textEnd && *cursor == ' ') ++cursor;
    if (cursor >= textEnd) return nullptr;
    char* field = cursor;
    while (cursor < textEnd && *cursor != ' ') ++cursor;
    if (cursor < textEnd) *cursor++ = 0;
    return field;
}

static int32_t ReadNumber(const char* text) {
    const long value = std::strtol(text, nullptr, 10);
    return value > 1000000000L ? 1000000000 : value < -1000000000L ? -1000000000 : int32_t(value);
}

int ParseFen(Position& pos, char* text, char** rest) {
    *rest = nullptr;
    char* const textEnd = text + std::strlen(text);
    char* cursor = text;
    // Everything is read into locals first: a FEN that cannot be played changes nothing.
    int8_t board[64] = {};
    int side = White, alreadyMoved[2] = {3, 3}, ep = 0;
    int32_t halfmoves = 0, moveNumber = 1;
    bool outside = false;
    int kings[2] = {0, 0};

    char* field = NextField(cursor, textEnd);
    if (field) {
        int rank = 7, file = 0;
        for (const char* p = field; *p; ++p) {
            static constexpr char fenPieces[] = "PpNnBbRrQqKk";
            const int piece = IndexIn(fenPieces, *p);
            if (*p == '/') {
                --rank;
                file = 0;
            } else if (piece >= 0) {
                const int type = piece / 2 + 1, colour = piece % 2 == 0 ? White : Black;
                if (rank < 0 || file > 7)
                    outside = true;
                else
                    board[rank * 8 + file] = int8_t(colour == White ? type : -type);
                if (type == King) ++kings[colour];
                ++file;
            } else if (*p >= '1' && *p <= '8') {
                file += *p - '0';
            }
        }
    }
    // A field "moves" ends a short FEN: what is missing takes its natural default.
    auto nextFenField = [&]() -> char* {
        while (cursor < textEnd && *cursor == ' ') ++cursor;
        if (!std::strncmp(cursor, "moves", 5) && (cursor[5] == ' ' || cursor[5] == 0))
            return nullptr;
        return NextField(cursor, textEnd);
    };
    if ((field = nextFenField())) {
        if (field[0] == 'w')
            side = White;
        else if (field[0] == 'b')
            side = Black;
        else {
            side = pos.sideToMove; // kept, as the report says
            ReportError("parse", __LINE__, "2nd token!");
        }
    }
    if ((field = nextFenField())) {
        for (const char* p = field; *p; ++p) {
            if (*p == 'K') alreadyMoved[White] &= ~1;
            if (*p == 'Q') alreadyMoved[White] &= ~2;
            if (*p == 'k') alreadyMoved[Black] &= ~1;
            if (*p == 'q') alreadyMoved[Black] &= ~2;
        }
    }
    if ((field = nextFenField()) && std::strcmp(field, "-")) {
        const int file = field[0] - 'a', rank = RankOf(field[1]);
        if (file < 0 || file > 7)
            ReportError("parse", __LINE__, "4nd token / line!");
        else if (rank < 0)
            ReportError("parse", __LINE__, "4nd token / rank!");
        else
            ep = rank * 8 + file;
    }
    if ((field = nextFenField())) halfmoves = ReadNumber(field);
    if ((field = nextFenField())) moveNumber = ReadNumber(field);

    // Refuse what the engine cannot play.
    if (kings[White] != 1 || kings[Black] != 1) {
        ReportError("parse", __LINE__, "FEN needs exactly one king of each colour!");
        return 0;
    }
    if (outside) {
        ReportError("parse", __LINE__, "FEN places a figure outside the board!");
        return 0;
    }
    if (moveNumber < 1 || GamePlyOf(moveNumber, side) > MaxGamePlies - 64) {
        ReportError("parse", __LINE__, "FEN move number %d out of range!", moveNumber);
        return 0;
    }

    // An en-passant square only counts behind a pawn that has just made its double step.
    if (ep) {
        const int victim = side == White ? ep - 8 : ep + 8;
        const bool fits = side == White ? Rank(ep) == 5 : Rank(ep) == 2;
        if (!fits || board[ep] || board[victim] != (side == White ? -Pawn : Pawn)) ep = 0;
    }

    std::memcpy(pos.board, board, sizeof board);
    pos.sideToMove = int8_t(side);
    pos.alreadyMoved[Black] = int8_t(alreadyMoved[Black]);
    pos.alreadyMoved[White] = int8_t(alreadyMoved[White]);
    pos.epSquare = int8_t(ep);
    pos.halfmoveClock = halfmoves;
    pos.moveNumber = moveNumber;
    SetupPosition(pos);
    AssertConsistent(pos);
    pos.gamePly = GamePlyOf(moveNumber, side);
    pos.searchPly = 1;
    pos.gameState = GameOn;
    // The repetition window starts with the first key stored after this position; keys of
    // the game before it must not count.
    pos.lastIrreversible = pos.gamePly;
    std::memset(pos.keyHistory, 0, sizeof pos.keyHistory);
    gamePliesPlayed = 0;

    while (cursor < textEnd && *cursor == ' ') ++cursor;
    if (cursor < textEnd) *rest = cursor;
    return 1;
}
