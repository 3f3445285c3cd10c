// Move text and FEN into the engine's codes.
#include <cstdarg>
#include <cstdio>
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
        const int castlings = LegalCastlings(pos);
        if (castlings & 1) reach |= bitMask[pos.castling.wing[us][SmallWing].kingTo];
        if (castlings & 2) reach |= bitMask[pos.castling.wing[us][GreatWing].kingTo];
        return reach;
    }
    }
}

// A refusal's message: reported, or kept in reason without its line end when one is given.
__attribute__((format(printf, 3, 4))) static void Refuse(char* reason, int line, const char* format,
                                                         ...) {
    char text[ParseReasonSize];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (!reason) {
        ReportError("parse", line, "%s", text);
        return;
    }
    const size_t length = std::strcspn(text, "\n");
    std::snprintf(reason, ParseReasonSize, "%.*s", int(length), text);
}

static Move CastleWord(const Position& pos, bool small, char* reason) {
    const int us = pos.sideToMove;
    const CastlingWing& wing = pos.castling.wing[us][small ? SmallWing : GreatWing];
    if (LegalCastlings(pos) & (small ? 1 : 2))
        return MakeMove(King, wing.kingFrom, wing.kingTo, MoveCastle);
    Refuse(reason, __LINE__, "%s Castling not allowed, alreadymoved-flag = %d.\n",
           small ? "Small" : "Great", pos.alreadyMoved[us]);
    return 0;
}

// Chess960 castling as GUIs write it, the king taking its own castling rook ("e1h1"): the
// castling, or 0 when it is not allowed; NoCastling when the text is no such move.
constexpr Move NoCastling = ~Move(0);
static Move KingTakesRook(const Position& pos, const char* text, char* reason) {
    const int fromFile = FileOf(text[0]), fromRank = RankOf(text[1]);
    const int toFile = FileOf(text[2]), toRank = RankOf(text[3]);
    if (fromFile < 0 || fromRank < 0 || toFile < 0 || toRank < 0) return NoCastling;
    const int us = pos.sideToMove, from = fromRank * 8 + fromFile, to = toRank * 8 + toFile;
    if (from != pos.kingSquare[us] || pos.board[to] != (us == White ? Rook : -Rook))
        return NoCastling;
    for (int w = SmallWing; w <= GreatWing; ++w)
        if (pos.castling.wing[us][w].rookFrom == to && !(pos.alreadyMoved[us] & 1 << w))
            return CastleWord(pos, w == SmallWing, reason);
    return NoCastling;
}

Move ParseMove(const Position& pos, const char* text, char* reason) {
    if (reason) reason[0] = 0;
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
        return CastleWord(pos, true, reason);
    if (!std::strcmp(text, "o-o-o") || !std::strcmp(text, "0-0-0") || !std::strcmp(text, "O-O-O"))
        return CastleWord(pos, false, reason);

    if (chess960 && length == 4) {
        const Move castling = KingTakesRook(pos, text, reason);
        if (castling != NoCastling) return castling;
    }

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
        Refuse(reason, __LINE__, "Impossible Move.");
        return 0;
    }
    if (PopCount(candidates) > 1) {
        if (uciMode == 1 || reason) {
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
            Refuse(reason, __LINE__, "Unclear Move: %s", squares);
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
        // Only castling moves the king further; a step beside the castling target is a step.
        if (std::abs(Line(from) - Line(to)) >= 2) kind = MoveCastle;
    } else if (type == Pawn) {
        const Bitboard step = pawnStep[from][us];
        if (RelativeRank(us, from) == 1 && step && (pawnStep[FirstBit(step)][us] & bitMask[to]))
            kind = MoveDoublePush;
        if (!pos.board[to] && Line(from) != Line(to)) kind = MoveEnPassant;
        if (RelativeRank(us, to) == 7) {
            kind = MovePromotion;
            if (promotion > 3) {
                Refuse(reason, __LINE__, "Illegal Promotion!");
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

static bool IsCount(const char* text) {
    for (const char* p = text; *p; ++p)
        if (*p < '0' || *p > '9') return false;
    return *text != 0;
}

// Castling rights: "-", or letters each at most once: K, Q, k and q, and in Chess960 the
// rook files (A-H for White, a-h for Black). What they mean is read once the board is known.
static bool IsCastlingField(const char* text) {
    if (!std::strcmp(text, "-")) return true;
    uint64_t seen = 0;
    for (const char* p = text; *p; ++p) {
        const char c = *p;
        const bool file = (c >= 'A' && c <= 'H') || (c >= 'a' && c <= 'h');
        if (!file && !std::strchr("KQkq", c)) return false;
        if (seen >> (c & 63) & 1) return false;
        seen |= uint64_t(1) << (c & 63);
    }
    return true;
}

bool chess960 = false;

// The castling field. The standard game knows "KQkq"; Chess960 also rook files: Shredder-FEN
// names every castling rook by its file ("HAha"), X-FEN writes "K" or "Q" for the outermost
// rook on that side of the king and a file letter for an inner one. Gives the flags and the
// files of kings and castling rooks; false, reported, for a field that cannot be played.
static bool ReadCastlingField(const char* field, const int8_t* board, int alreadyMoved[2],
                              int kingFile[2], int rookFile[2][2]) {
    static const char* const colourName[2] = {"black", "white"};
    for (int c = Black; c <= White; ++c) {
        alreadyMoved[c] = 3;
        kingFile[c] = 4;
        rookFile[c][SmallWing] = cornerFile[SmallWing];
        rookFile[c][GreatWing] = cornerFile[GreatWing];
        const int home = c == White ? A1 : A8;
        for (int f = 0; f < 8; ++f)
            if (board[home + f] == (c == White ? King : -King)) kingFile[c] = f;
    }
    for (const char* p = field; *p; ++p) {
        const char letter = *p;
        const bool named = (letter >= 'A' && letter <= 'H') || (letter >= 'a' && letter <= 'h');
        if (!chess960) {
            if (named) {
                ReportError("parse", __LINE__,
                            "FEN castling field '%.8s' names rook files: that is Chess960, and "
                            "UCI_Chess960 is off!",
                            field);
                return false;
            }
            if (letter == 'K') alreadyMoved[White] &= ~1;
            if (letter == 'Q') alreadyMoved[White] &= ~2;
            if (letter == 'k') alreadyMoved[Black] &= ~1;
            if (letter == 'q') alreadyMoved[Black] &= ~2;
            continue;
        }
        const bool outer = letter == 'K' || letter == 'Q' || letter == 'k' || letter == 'q';
        if (!named && !outer) continue;
        const int c = letter >= 'a' ? Black : White, home = c == White ? A1 : A8;
        const int8_t king = int8_t(c == White ? King : -King),
                     rook = int8_t(c == White ? Rook : -Rook);
        if (board[home + kingFile[c]] != king || kingFile[c] == 0 || kingFile[c] == 7) {
            ReportError("parse", __LINE__,
                        "FEN castling right '%c': the %s king does not stand between its rooks "
                        "on its first rank!",
                        letter, colourName[c]);
            return false;
        }
        int file = -1;
        if (named) {
            file = (letter | 0x20) - 'a';
            if (board[home + file] != rook) {
                ReportError("parse", __LINE__,
                            "FEN castling right '%c': no %s rook on the %c-file of its first rank!",
                            letter, colourName[c], 'a' + file);
                return false;
            }
        } else {
            // The outermost rook on that side of the king.
            const bool small = (letter | 0x20) == 'k';
            for (int f = small ? 7 : 0; f != kingFile[c]; f += small ? -1 : 1)
                if (board[home + f] == rook) {
                    file = f;
                    break;
                }
            if (file < 0) {
                ReportError("parse", __LINE__,
                            "FEN castling right '%c': no %s rook on the %s side of its king!",
                            letter, colourName[c], small ? "h-file" : "a-file");
                return false;
            }
        }
        const int wing = file > kingFile[c] ? SmallWing : GreatWing;
        if (!(alreadyMoved[c] & 1 << wing) && rookFile[c][wing] != file) {
            ReportError("parse", __LINE__,
                        "FEN castling field '%.8s' gives the %s king two rooks on one wing!", field,
                        colourName[c]);
            return false;
        }
        alreadyMoved[c] &= ~(1 << wing);
        rookFile[c][wing] = file;
    }
    return true;
}

int ParseFen(Position& pos, char* text, char** rest) {
    *rest = nullptr;
    char* const textEnd = text + std::strlen(text);
    char* cursor = text;
    // Everything is read into locals and every field checked first: a FEN that cannot be
    // played, or that is not written as a FEN is, changes nothing.
    int8_t board[64] = {};
    int side = White, alreadyMoved[2] = {3, 3}, ep = 0;
    int kingFile[2] = {4, 4}, rookFile[2][2] = {{7, 0}, {7, 0}};
    const char* castlingField = "";
    int32_t halfmoves = 0, moveNumber = 1;
    int kings[2] = {0, 0};

    char* field = NextField(cursor, textEnd);
    if (field) {
        int rank = 7, file = 0;
        for (const char* p = field; *p; ++p) {
            static constexpr char fenPieces[] = "PpNnBbRrQqKk";
            const int piece = IndexIn(fenPieces, *p);
            if (*p == '/') {
                if (file != 8) {
                    ReportError("parse", __LINE__, "FEN refused: rank %d holds %d squares, not 8!",
                                rank + 1, file);
                    return 0;
                }
                --rank;
                file = 0;
            } else if (piece >= 0) {
                const int type = piece / 2 + 1, colour = piece % 2 == 0 ? White : Black;
                if (rank < 0 || file > 7) {
                    ReportError("parse", __LINE__, "FEN places a figure outside the board!");
                    return 0;
                }
                board[rank * 8 + file] = int8_t(colour == White ? type : -type);
                if (type == King) ++kings[colour];
                ++file;
            } else if (*p >= '1' && *p <= '8') {
                file += *p - '0';
            } else {
                ReportError("parse", __LINE__, "FEN refused: '%c' is no piece letter!", *p);
                return 0;
            }
        }
        if (rank != 0 || file != 8) {
            if (rank == 0 || file != 8)
                ReportError("parse", __LINE__, "FEN refused: rank %d holds %d squares, not 8!",
                            rank + 1, file);
            else
                ReportError("parse", __LINE__, "FEN refused: %d ranks, not 8!", 8 - rank);
            return 0;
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
        if (!std::strcmp(field, "w") || !std::strcmp(field, "b")) {
            side = field[0] == 'w' ? White : Black;
        } else {
            ReportError("parse", __LINE__, "2nd token!");
            return 0;
        }
    }
    // Read once the board is known: the rooks' files depend on it.
    if ((field = nextFenField())) {
        if (!IsCastlingField(field)) {
            ReportError("parse", __LINE__,
                        "FEN refused: castling rights '%.20s' are neither - nor KQkq!", field);
            return 0;
        }
        castlingField = field;
    }
    if ((field = nextFenField()) && std::strcmp(field, "-")) {
        const int file = field[0] - 'a', rank = RankOf(field[1]);
        if (file < 0 || file > 7) {
            ReportError("parse", __LINE__, "4nd token / line!");
            return 0;
        }
        if ((rank != 2 && rank != 5) || field[2]) {
            ReportError("parse", __LINE__, "4nd token / rank!");
            return 0;
        }
        ep = rank * 8 + file;
    }
    if ((field = nextFenField())) {
        if (!IsCount(field)) {
            ReportError("parse", __LINE__, "FEN refused: halfmove count '%.20s' is no number!",
                        field);
            return 0;
        }
        halfmoves = ReadNumber(field);
    }
    if ((field = nextFenField())) {
        if (!IsCount(field)) {
            ReportError("parse", __LINE__, "FEN refused: move number '%.20s' is no number!", field);
            return 0;
        }
        moveNumber = ReadNumber(field);
    }
    while (cursor < textEnd && *cursor == ' ') ++cursor;
    // Only a moves list may follow the six fields.
    if (cursor < textEnd &&
        (std::strncmp(cursor, "moves", 5) || (cursor[5] != ' ' && cursor[5] != 0))) {
        ReportError("parse", __LINE__, "FEN refused: text after its six fields: '%.40s'", cursor);
        return 0;
    }

    // Refuse what the engine cannot play.
    if (kings[White] != 1 || kings[Black] != 1) {
        ReportError("parse", __LINE__, "FEN needs exactly one king of each colour!");
        return 0;
    }
    if (moveNumber < 1 || GamePlyOf(moveNumber, side) > MaxGamePlies - 64) {
        ReportError("parse", __LINE__, "FEN move number %d out of range!", moveNumber);
        return 0;
    }
    if (!ReadCastlingField(castlingField, board, alreadyMoved, kingFile, rookFile)) return 0;

    // An en-passant square only counts behind a pawn that has just made its double step.
    if (ep) {
        const int victim = side == White ? ep - 8 : ep + 8;
        const bool fits = side == White ? Rank(ep) == 5 : Rank(ep) == 2;
        if (!fits || board[ep] || board[victim] != (side == White ? -Pawn : Pawn)) ep = 0;
    }

    std::memcpy(pos.board, board, sizeof board);
    if (chess960)
        SetCastlingRules(pos, kingFile, rookFile);
    else
        SetStandardCastling(pos);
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

    if (cursor < textEnd) *rest = cursor;
    return 1;
}
