// Move text, FEN set-up, the console move printer, UCI move text and the game-end report.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "board/tables.h"
#include "frontend/frontend.h"
#include "support/fixture.h"

namespace {

// StartFenGivesWhatNewGameGives holds this FEN against NewGame, so the two have to describe the
// same position.
const char* const startFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Error reports carry the reporting line; the tests compare what follows the prefix.
std::string WithoutPrefixes(const std::string& out) {
    // The pattern takes lower-case function names and a number in brackets, so "Error in
    // parse(12): Impossible Move." shrinks to "Impossible Move.". Tests thereby survive code
    // moving within its source file. A reporting name with a digit or a capital would keep its
    // prefix and fail the comparison.
    return std::regex_replace(out, std::regex(R"(Error in [a-z]+\(\d+\): )"), "");
}

// NewGame runs before the position is handed out, so callers start from the opening position and
// not from a merely constructed object.
std::unique_ptr<Position> FreshPosition() {
    auto pos = std::make_unique<Position>();
    NewGame(*pos);
    return pos;
}

// ParseFen takes a writable char pointer, so the text is copied into a vector and given its own
// terminator. The buffer dies on return, which is why the remaining text is copied into rest here
// instead of being handed out as a pointer. A null pointer becomes "(none)", which keeps "nothing
// left" distinct from an empty remainder.
int ParseFenText(Position& pos, const std::string& fen, std::string* rest = nullptr) {
    std::vector<char> text(fen.begin(), fen.end());
    text.push_back('\0');
    char* after = nullptr;
    const int ok = ParseFen(pos, text.data(), &after);
    if (rest) *rest = after ? after : "(none)";
    return ok;
}

// DoMove gets the history slot of the current game ply, and PassGameMove has to follow before the
// next move is parsed. Unlike Play in the PGN tests, this leaves gamePliesPlayed alone.
void PlayGameMove(Position& pos, Move move) {
    DoMove(pos, move, pos.history[pos.gamePly]);
    PassGameMove(pos);
}

// One row of the notation table: a position, the typed text, and what the parser must return and
// print for it.
struct MoveCase {
    const char* fen;
    const char* text;
    // Zero means the parser refuses the text. A refusal may still be silent, so an empty message
    // does not imply success.
    Move expected;
    const char* message; // what the parser reports, prefixes removed
};

// Moves are compared as whole values, so the promotion field counts even for moves that promote
// nothing, and the parser leaves 3 there. In real promotions 3 is the queen, 2 the rook, 1 the
// bishop and 0 the knight. A row that omits the captured piece expects 0 in that field.
constexpr Move M(int piece, int from, int to, int kind, int promotion = 3, int captured = 0) {
    return MakeMove(piece, from, to, kind, promotion, captured);
}

// The knights on b1 and f3 both reach the empty d2, so a bare "Nd2" is ambiguous while a file, a
// rank or a full from-square settles it.
const char* const twoKnights = "rnbqkbnr/ppp1pppp/8/3p4/3P4/5N2/PPP1PPPP/RNBQKB1R w KQkq - 0 3";
// The pawn on e7 can step to the free e8 or take the rook on d8, so plain and capturing promotions
// share one position. The black pawn on a2 serves the same board with Black to move.
const char* const promotions = "k2r4/4P3/8/8/8/8/p7/4K3 w - - 0 1";
const char* const blackPromotes = "k2r4/4P3/8/8/8/8/p7/4K3 b - - 0 1";
const char* const castles = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
const char* const castlesBlack = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1";
// The rook on f2 gives no check but covers f1, which the king must cross to reach g1. The way to
// c1 stays free, so the same position refuses one castling and allows the other.
const char* const f1Attacked = "r3k2r/8/8/8/8/8/5r2/R3K2R w KQkq - 0 1";
// The missing K marks White's small castling as used up, although king and rook stand on their
// home squares.
const char* const smallUsed = "r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1";
const char* const afterE4E5 = "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2";
const char* const afterE4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";
const char* const enPassant = "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2";

// Every row sets its own position, so rows can be added or reordered freely. The number in the
// castling messages is the side's moved flag: it is 0 where the rights are intact but the path is
// blocked or attacked, and 1 for smallUsed. The "Unclear Move" grid prints rank 1 first and the
// a-file leftmost, so the 1 in its first row is b1 and the 1 in its third row is f3. A typed x or
// hyphen does not alter the move: "e2xe4" still expects no captured piece.
const MoveCase moveCases[] = {
    // Coordinate and short forms of one double push.
    {startFen, "e2e4", M(Pawn, E2, E4, MoveDoublePush), ""},
    {startFen, "e4", M(Pawn, E2, E4, MoveDoublePush), ""},
    {startFen, "Pe2e4", M(Pawn, E2, E4, MoveDoublePush), ""},
    {startFen, "e2-e4", M(Pawn, E2, E4, MoveDoublePush), ""},
    {startFen, "e2xe4", M(Pawn, E2, E4, MoveDoublePush), ""},
    {startFen, "e3", M(Pawn, E2, E3, MoveNormal), ""},
    // English and German letters, either case.
    {startFen, "Nf3", M(Knight, G1, F3, MoveNormal), ""},
    {startFen, "nf3", M(Knight, G1, F3, MoveNormal), ""},
    {startFen, "Sf3", M(Knight, G1, F3, MoveNormal), ""},
    {startFen, "Ng1f3", M(Knight, G1, F3, MoveNormal), ""},
    {startFen, "g1f3", M(Knight, G1, F3, MoveNormal), ""},
    {startFen, "Nf3+", M(Knight, G1, F3, MoveNormal), ""},
    {startFen, "Nc3", M(Knight, B1, C3, MoveNormal), ""},
    {startFen, "Sc3", M(Knight, B1, C3, MoveNormal), ""},
    {afterE4E5, "Lc4", M(Bishop, F1, C4, MoveNormal), ""},
    {afterE4E5, "Bf1c4", M(Bishop, F1, C4, MoveNormal), ""},
    {afterE4E5, "Qh5", M(Queen, D1, H5, MoveNormal), ""},
    {afterE4E5, "Ke2", M(King, E1, E2, MoveNormal), ""},
    {castles, "Tf1", M(Rook, H1, F1, MoveNormal), ""},
    {castles, "Rxa8", M(Rook, A1, A8, MoveNormal, 3, Rook), ""},
    {afterE4, "Sf6", M(Knight, G8, F6, MoveNormal), ""},
    {afterE4, "e5", M(Pawn, E7, E5, MoveDoublePush), ""},
    // Refusals, with and without a message.
    {startFen, "Bc4", 0, "Impossible Move."}, // the b-file, not a bishop
    {startFen, "Nd2", 0, "Impossible Move."},
    {startFen, "e5", 0, "Impossible Move."},
    {startFen, "e2e5", 0, "Impossible Move."},
    {afterE4E5, "Lf1c4", M(Bishop, F1, C4, MoveNormal), ""},
    {afterE4E5, "Nf1c4", 0, ""}, // the letter must match what stands on the from-square
    {startFen, "e3e4", 0, ""},
    {startFen, "x", 0, ""},
    {startFen, "", 0, ""},
    {startFen, "maro", 0, ""},
    {startFen, "xe4", 0, ""},
    {startFen, "O-O", 0, "Small Castling not allowed, alreadymoved-flag = 0.\n"},
    {startFen, "O-O-O", 0, "Great Castling not allowed, alreadymoved-flag = 0.\n"},
    // Two knights reach d2.
    {twoKnights, "Nd2", 0,
     "Unclear Move:\nx1xxxxxx\nxxxxxxxx\nxxxxx1xx\nxxxxxxxx\n"
     "xxxxxxxx\nxxxxxxxx\nxxxxxxxx\nxxxxxxxx\n"},
    {twoKnights, "Nbd2", M(Knight, B1, D2, MoveNormal), ""},
    {twoKnights, "N1d2", M(Knight, B1, D2, MoveNormal), ""},
    {twoKnights, "Nb1d2", M(Knight, B1, D2, MoveNormal), ""},
    {twoKnights, "Sfd2", M(Knight, F3, D2, MoveNormal), ""},
    // Promotions: queen unless a letter says otherwise.
    {promotions, "e7e8", M(Pawn, E7, E8, MovePromotion, 3), ""},
    {promotions, "e7e8q", M(Pawn, E7, E8, MovePromotion, 3), ""},
    {promotions, "e8=Q", M(Pawn, E7, E8, MovePromotion, 3), ""},
    {promotions, "e8Q", M(Pawn, E7, E8, MovePromotion, 3), ""},
    {promotions, "e7e8n", M(Pawn, E7, E8, MovePromotion, 0), ""},
    {promotions, "e8=T", M(Pawn, E7, E8, MovePromotion, 2), ""},
    {promotions, "exd8=L", M(Pawn, E7, D8, MovePromotion, 1, Rook), ""},
    {promotions, "e7e8k", 0, "Illegal Promotion!"},
    {blackPromotes, "a1S", M(Pawn, A2, A1, MovePromotion, 0), ""},
    {enPassant, "exd6", M(Pawn, E5, D6, MoveEnPassant), ""},
    {enPassant, "e5d6", M(Pawn, E5, D6, MoveEnPassant), ""},
    // Castling words and the king's own two-square step.
    {castles, "O-O", MakeMove(King, E1, G1, MoveCastle), ""},
    {castles, "0-0", MakeMove(King, E1, G1, MoveCastle), ""},
    {castles, "o-o", MakeMove(King, E1, G1, MoveCastle), ""},
    {castles, "O-O-O", MakeMove(King, E1, C1, MoveCastle), ""},
    {castles, "Kg1", M(King, E1, G1, MoveCastle), ""},
    {castles, "e1c1", M(King, E1, C1, MoveCastle), ""},
    {castlesBlack, "0-0", MakeMove(King, E8, G8, MoveCastle), ""},
    {castlesBlack, "o-o-o", MakeMove(King, E8, C8, MoveCastle), ""},
    {f1Attacked, "O-O", 0, "Small Castling not allowed, alreadymoved-flag = 0.\n"},
    {f1Attacked, "Kg1", 0, "Impossible Move."},
    {f1Attacked, "O-O-O", MakeMove(King, E1, C1, MoveCastle), ""},
    {smallUsed, "O-O", 0, "Small Castling not allowed, alreadymoved-flag = 1.\n"},
};

TEST(ParseMove, NotationTable) {
    auto pos = FreshPosition();
    for (const MoveCase& c : moveCases) {
        SetFen(*pos, c.fen);
        // Parsing has to leave the position as it was, for refused text as well as for accepted
        // moves. The key is taken after SetFen so that it belongs to this row.
        const uint64_t key = pos->hashKey;
        BeginCapture();
        const Move move = ParseMove(*pos, c.text);
        const std::string out = EndCapture();
        EXPECT_EQ(move, c.expected) << c.fen << " / " << c.text;
        EXPECT_EQ(WithoutPrefixes(out), c.message) << c.fen << " / " << c.text;
        EXPECT_EQ(pos->hashKey, key) << c.text;
    }
}

// NotationTable strips the prefix, so its form is checked here. The match must cover the whole
// output, and the dot does not match a line break, so the report has to be a single line.
TEST(ParseMove, ReportsComeFromParse) {
    auto pos = FreshPosition();
    BeginCapture();
    ParseMove(*pos, "Bc4");
    EXPECT_TRUE(std::regex_match(EndCapture(), std::regex(R"(Error in parse\(\d+\): .*)")));
}

// A used position must end up like a new one. Two moves and two hand-set fields first give it
// values that differ from a fresh game, so anything ParseFen forgets to reset shows up in the
// comparison.
TEST(ParseFen, StartFenGivesWhatNewGameGives) {
    auto fresh = FreshPosition();
    auto pos = FreshPosition();
    PlayGameMove(*pos, ParseMove(*pos, "e4"));
    PlayGameMove(*pos, ParseMove(*pos, "Sf6"));
    // The two moves do not end the game or start a search, so these fields are spoilt by hand.
    pos->gameState = DrawRepetition;
    pos->searchPly = 3;
    ASSERT_EQ(ParseFenText(*pos, startFen), 1);
    EXPECT_EQ(0, std::memcmp(pos->board, fresh->board, sizeof fresh->board));
    EXPECT_EQ(pos->hashKey, fresh->hashKey);
    EXPECT_EQ(pos->sideToMove, White);
    EXPECT_EQ(pos->alreadyMoved[White], 0);
    EXPECT_EQ(pos->alreadyMoved[Black], 0);
    // Zero stands for "no en-passant square".
    EXPECT_EQ(pos->epSquare, 0);
    EXPECT_EQ(pos->halfmoveClock, 0);
    EXPECT_EQ(pos->moveNumber, 1);
    EXPECT_EQ(pos->gamePly, 0);
    EXPECT_EQ(pos->searchPly, 1);
    EXPECT_EQ(pos->gameState, GameOn);
    EXPECT_EQ(pos->lastIrreversible, 0);
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(pos->colourBits[c], fresh->colourBits[c]);
        EXPECT_EQ(pos->pawnBits[c], fresh->pawnBits[c]);
        EXPECT_EQ(pos->rookBits[c], fresh->rookBits[c]);
        EXPECT_EQ(pos->material[c], fresh->material[c]);
        EXPECT_EQ(pos->kingSquare[c], fresh->kingSquare[c]);
    }
    EXPECT_TRUE(PositionIsConsistent(*pos));
}

// One accepted FEN with the fields it must produce, the text left over and the expected report.
struct FenCase {
    const char* fen;
    // The moved values are bit sets of lost castling rights: 1 for the small side, 2 for the great
    // side. With "Kq" White has lost the great side and gets 2, Black has lost the small side and
    // gets 1; "-" gives 3 to both.
    int side, whiteMoved, blackMoved, ep, halfmoves, moveNumber;
    // Text from the word "moves" onward is handed back for the caller to read, while trailing
    // blanks count as nothing left.
    const char* rest;
    const char* message;
};

// An en-passant square is kept when the pawn that has just passed it belongs to the side not to
// move. In the second row White's pawn stands on e4 with Black to move, so e3 stays. With White to
// move and the same pawn on e4, e3 is dropped without a report and the FEN is still accepted.
const FenCase fenCases[] = {
    {"r3k2r/8/8/8/8/8/8/R3K2R b Kq - 7 12", Black, 2, 1, 0, 7, 12, "(none)", ""},
    {"rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 3 moves d4e3", Black, 0, 0, E3, 0,
     3, "moves d4e3", ""},
    {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", White, 3, 3, D6, 0, 2, "(none)", ""},
    {"4k3/8/8/8/8/8/8/4K3 w - - 0 1   ", White, 3, 3, 0, 0, 1, "(none)", ""},
    // Missing fields take the natural defaults; "moves" may follow a short FEN.
    {"4k3/8/8/8/8/8/8/4K3", White, 3, 3, 0, 0, 1, "(none)", ""},
    {"4k3/8/8/8/8/8/8/4K3 b moves e8e7", Black, 3, 3, 0, 0, 1, "moves e8e7", ""},
    {"4k3/8/8/8/8/8/8/4K3 w k - 3", White, 3, 2, 0, 3, 1, "(none)", ""},
    // An en-passant square without the pawn that just passed it means nothing.
    {"4k3/8/8/8/4P3/8/8/4K3 w - e3 0 1", White, 3, 3, 0, 0, 1, "(none)", ""},
    {"4k3/8/8/8/8/8/8/4K3 w - d6 0 1", White, 3, 3, 0, 0, 1, "(none)", ""},
    // Castling letters in any order; blanks after the sixth field.
    {"r3k2r/8/8/8/8/8/8/R3K2R w qkQK - 0 1 ", White, 0, 0, 0, 0, 1, "(none)", ""},
    // The last move number whose game still has room.
    {"4k3/8/8/8/8/8/8/4K3 w - - 0 2017", White, 3, 3, 0, 0, 2017, "(none)", ""},
};

TEST(ParseFen, FieldByField) {
    auto pos = FreshPosition();
    for (const FenCase& c : fenCases) {
        // Starting over for each row keeps a value left by the previous FEN from passing as one
        // that this row has set.
        NewGame(*pos);
        std::string rest;
        BeginCapture();
        const int ok = ParseFenText(*pos, c.fen, &rest);
        EXPECT_EQ(WithoutPrefixes(EndCapture()), c.message) << c.fen;
        // The remaining checks mean nothing after a refusal, so the test stops here.
        ASSERT_EQ(ok, 1) << c.fen;
        EXPECT_EQ(pos->sideToMove, c.side) << c.fen;
        EXPECT_EQ(pos->alreadyMoved[White], c.whiteMoved) << c.fen;
        EXPECT_EQ(pos->alreadyMoved[Black], c.blackMoved) << c.fen;
        EXPECT_EQ(pos->epSquare, c.ep) << c.fen;
        EXPECT_EQ(pos->halfmoveClock, c.halfmoves) << c.fen;
        EXPECT_EQ(pos->moveNumber, c.moveNumber) << c.fen;
        // The ply follows from the move number and the side to move, so a set-up game does not
        // start counting at zero.
        EXPECT_EQ(pos->gamePly, GamePlyOf(c.moveNumber, c.side)) << c.fen;
        EXPECT_EQ(rest, c.rest) << c.fen;
        EXPECT_TRUE(PositionIsConsistent(*pos)) << c.fen;
    }
}

TEST(ParseFen, RefusesWhatTheEngineCannotPlay) {
    // Each pair holds the FEN and its report. The order of checks shows in the results: a figure
    // beyond the eighth file or rank is named as such, while surplus empty squares or ranks are
    // reported by count. Move number 2017 is refused with Black to move, though fenCases accepts
    // it with White to move. The number 99999999999 is reported as 1000000000, because reading
    // stops at that cap instead of overflowing.
    const char* const refused[][2] = {
        {"8/8/8/8/8/8/8/4K3 w - - 0 1", "FEN needs exactly one king of each colour!"},
        {"4k3/8/8/8/8/8/8/4KK2 w - - 0 1", "FEN needs exactly one king of each colour!"},
        {"", "FEN needs exactly one king of each colour!"},
        {"4k3/8/8/8/8/8/8/4K3p w - - 0 1", "FEN places a figure outside the board!"},
        {"4k3/8/8/8/8/8/8/4K3/p7 w - - 0 1", "FEN places a figure outside the board!"},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 0", "FEN move number 0 out of range!"},
        // Any malformed field refuses the whole FEN, the first one found named.
        {"4k4/8/8/8/8/8/8/4K3 w - - 0 1", "FEN refused: rank 8 holds 9 squares, not 8!"},
        {"4k3/8/8/8/8/8/8/4K2 w - - 0 1", "FEN refused: rank 1 holds 7 squares, not 8!"},
        {"4k3/8/8/8/8/8/4K3 w - - 0 1", "FEN refused: 7 ranks, not 8!"},
        {"4k3/8/8/8/8/8/8/4K3/8 w - - 0 1", "FEN refused: 9 ranks, not 8!"},
        {"4k3/8/8/8/8/8/8/4K2x w - - 0 1", "FEN refused: 'x' is no piece letter!"},
        {"4k3/8/8/8/8/8/8/4K3 x - - 0 5", "2nd token!"},
        {"4k3/8/8/8/8/8/8/4K3 white - - 0 5", "2nd token!"},
        {"4k3/8/8/8/8/8/8/4K3 w KQkqK - 0 1",
         "FEN refused: castling rights 'KQkqK' are neither - nor KQkq!"},
        {"4k3/8/8/8/8/8/8/4K3 w -K - 0 1",
         "FEN refused: castling rights '-K' are neither - nor KQkq!"},
        {"4k3/8/8/8/8/8/8/4K3 w XYZ - 0 1",
         "FEN refused: castling rights 'XYZ' are neither - nor KQkq!"},
        {"4k3/8/8/8/8/8/8/4K3 w - z3 0 9", "4nd token / line!"},
        {"4k3/8/8/8/8/8/8/4K3 w - e9 0 9", "4nd token / rank!"},
        {"4k3/8/8/8/8/8/8/4K3 w - e4 0 9", "4nd token / rank!"},
        {"4k3/8/8/8/8/8/8/4K3 w - e33 0 9", "4nd token / rank!"},
        {"4k3/8/8/8/8/8/8/4K3 w - - abc 1", "FEN refused: halfmove count 'abc' is no number!"},
        {"4k3/8/8/8/8/8/8/4K3 w - - -5 1", "FEN refused: halfmove count '-5' is no number!"},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 -5", "FEN refused: move number '-5' is no number!"},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1 junk", "FEN refused: text after its six fields: 'junk'"},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1 movesx",
         "FEN refused: text after its six fields: 'movesx'"},
        {"4k3/8/8/8/8/8/8/4K3 b - - 0 2017", "FEN move number 2017 out of range!"},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 99999999999", "FEN move number 1000000000 out of range!"},
    };
    auto pos = FreshPosition();
    // One move away from the opening position, so a refusal that quietly started a new game would
    // be noticed.
    PlayGameMove(*pos, ParseMove(*pos, "e4"));
    const auto before = std::make_unique<Position>();
    // Copying and comparing raw bytes covers fields that no test names, and it relies on Position
    // being plain data without owned pointers.
    std::memcpy(before.get(), pos.get(), sizeof(Position));
    for (const auto& c : refused) {
        BeginCapture();
        EXPECT_EQ(ParseFenText(*pos, c[0]), 0) << c[0];
        EXPECT_EQ(WithoutPrefixes(EndCapture()), c[1]) << c[0];
        // A refusal must leave no half-read board behind. The copy is never renewed, so damage
        // done by one row would also fail the rows after it.
        EXPECT_EQ(0, std::memcmp(pos.get(), before.get(), sizeof(Position))) << c[0];
    }
}

TEST(ParseFen, NoStaleKeyInTheRepetitionWindow) {
    // A knight shuffle fills the key history; the same position set up by FEN at a move
    // number inside the old game must not see those keys.
    auto pos = FreshPosition();
    // Three rounds of four plies make a game of twelve plies that returns to the opening position
    // after each round.
    for (int round = 0; round < 3; ++round)
        for (const char* m : {"Nf3", "Nf6", "Ng1", "Ng8"}) PlayGameMove(*pos, ParseMove(*pos, m));
    // Move 3 with White to move comes after four plies, well inside the twelve already played, so
    // old keys lie both before and after the new ply.
    ASSERT_EQ(ParseFenText(*pos, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 3"), 1);
    EXPECT_LE(pos->lastIrreversible, pos->gamePly); // the first new key lies in the window
    // Every slot above lastIrreversible must be empty up to the end of the array, because a
    // leftover key of this very position could later count as a repetition. The assertion stops at
    // the first bad slot instead of printing thousands of failures.
    for (int i = pos->lastIrreversible + 1; i < KeyHistorySize; ++i)
        ASSERT_EQ(pos->keyHistory[i], 0u) << i;
}

// One move with its two printed forms, so that both printers are checked against the same value.
struct PrintCase {
    Move move;
    const char* console;
    const char* uci;
};

// The console form marks the piece with a symbol, a plain X for the knight, while UCI text has
// squares and a promotion letter. Castling prints as 0-0 on the console but as the king's step in
// UCI, and the mate mark shows on the console alone. Neighbouring literals join into one string,
// so each symbol stands directly before its square.
TEST(MoveText, ConsoleAndUciForms) {
    const auto pos = FreshPosition();
    const PrintCase cases[] = {
        {MakeMove(Pawn, E2, E4, MoveDoublePush),
         "\u00B0"
         "e2-e4",
         "e2e4"},
        {MakeMove(Knight, F3, E5, MoveNormal, 0, Pawn), "Xf3xe5", "f3e5"},
        {MakeMove(King, E1, G1, MoveCastle), "0-0", "e1g1"},
        {MakeMove(King, E8, C8, MoveCastle), "0-0-0", "e8c8"},
        {MakeMove(Pawn, E5, D6, MoveEnPassant),
         "\u00B0"
         "e5-d6 e.p.",
         "e5d6"},
        {MakeMove(Pawn, A7, A8, MovePromotion, 3),
         "\u00B0"
         "a7-a8=\u2666",
         "a7a8q"},
        {MakeMove(Pawn, B2, A1, MovePromotion, 0, Rook),
         "\u00B0"
         "b2xa1=X",
         "b2a1n"},
        {MakeMove(Bishop, C1, H6, MoveNormal) | MateMark,
         "\u25B2"
         "c1-h6#",
         "c1h6"},
        {MakeMove(Rook, A1, A8, MoveNormal, 0, Rook),
         "\u2565"
         "a1xa8",
         "a1a8"},
        {MakeMove(Queen, D1, H5, MoveNormal),
         "\u2666"
         "d1-h5",
         "d1h5"},
        {MakeMove(King, E1, E2, MoveNormal),
         "\u263A"
         "e1-e2",
         "e1e2"},
    };
    for (const PrintCase& c : cases) {
        BeginCapture();
        MAROPrintMove(c.move);
        EXPECT_EQ(EndCapture(), c.console);
        // Five characters for the longest form, such as "a7a8q", and one for the terminator.
        char buf[6];
        UciMoveText(*pos, c.move, buf);
        EXPECT_STREQ(buf, c.uci);
    }
    BeginCapture();
    // A castling move from e1 to f1 fits neither side, so the printer has to report it instead of
    // showing an ordinary king move.
    MAROPrintMove(MakeMove(King, E1, F1, MoveCastle));
    EXPECT_TRUE(std::regex_match(
        EndCapture(),
        std::regex(R"(Error in maro\(\d+\): Illegal Castling in MAROPrintMove\(\) detected!)")));
}

// The state is set by hand, so the board need not be a real mate or draw. What counts is that the
// sentence follows gameState alone and that a new game is started after it.
TEST(GameEnd, SentencesAndNewGame) {
    const std::pair<int, const char*> cases[] = {
        {WhiteMated, "\nWhite checkmated! Congratulations, black player!"},
        {BlackMated, "\nBlack checkmated! Congratulations, white player!"},
        {DrawStalemate, "\nThis Game ends in a draw due to stalemate!"},
        {DrawMaterial, "\nThis Game ends in a draw for lack of mating material!"},
        {DrawRepetition, "\nThis Game ends in a draw due to repetition!"},
        {DrawFiftyMoves, "\nThis Game ends in a draw for lack of captures or pawn moves in the "
                         "last 50 moves!"},
    };
    auto fresh = FreshPosition();
    auto pos = FreshPosition();
    for (const auto& [state, sentence] : cases) {
        // Black to move at move 40 differs from the opening in each field checked below, so the
        // reset cannot pass by accident.
        SetFen(*pos, "4k3/8/8/8/8/8/8/4K3 b - - 10 40");
        // This counter lives outside the position, so resetting the position alone would leave it
        // at 6.
        gamePliesPlayed = 6;
        pos->gameState = state;
        BeginCapture();
        EXPECT_EQ(AnnounceGameEnd(*pos), 1);
        EXPECT_EQ(EndCapture(), std::string(sentence) + "\n\n\n\nLet's play another game!");
        EXPECT_EQ(pos->hashKey, fresh->hashKey);
        EXPECT_EQ(pos->moveNumber, 1);
        EXPECT_EQ(pos->sideToMove, White);
        EXPECT_EQ(pos->gameState, GameOn);
        EXPECT_EQ(gamePliesPlayed, 0);
    }
    // The last round of the loop has left a running game, for which the function returns 0, prints
    // nothing and starts nothing new.
    BeginCapture();
    EXPECT_EQ(AnnounceGameEnd(*pos), 0);
    EXPECT_EQ(EndCapture(), "");
}

} // namespace
