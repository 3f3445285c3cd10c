// Making and unmaking single moves, the start position and the attack test.
#include <gtest/gtest.h>

#include <cstring>

#include "board/tables.h"
#include "support/fixture.h"

namespace {

// One board serves the whole file, so each test begins with NewGame or SetFen and takes nothing
// from the test before it.
Position pos;

// The key as defined, from scratch.
uint64_t KeyOf(const Position& p) {
    // Compared with hashKey after a move, this sum exposes a change to the board, castling flags,
    // en passant square or side that did not reach the stored key. Both castling states are mixed
    // in whatever their value, while the side key enters for White alone.
    uint64_t key = 0;
    for (int s = 0; s < 64; ++s)
        if (p.board[s])
            key ^= pieceKeys[p.board[s] > 0][p.board[s] > 0 ? p.board[s] : -p.board[s]][s];
    key ^= castleKeys[Black][p.alreadyMoved[Black]] ^ castleKeys[White][p.alreadyMoved[White]];
    // Square 0 is a1, which can never be an en passant target, so 0 can stand for none.
    if (p.epSquare) key ^= epKeys[p.epSquare];
    if (p.sideToMove == White) key ^= sideKey;
    return key;
}

// A snapshot taken before a move and compared after its unmaking. A field that DoMove changes and
// UndoMove must restore is watched only if it is declared, copied in the constructor and compared
// in operator==. The side to move has no field of its own but shows through the key.
struct Saved {
    int8_t board[64];
    uint64_t key;
    int32_t material[2], pawnCount[2], clock, irreversible;
    int8_t ep, flags[2], kings[2];
    Bitboard occupied;
    explicit Saved(const Position& p)
        : key(p.hashKey), material{p.material[0], p.material[1]}, pawnCount{p.pawnCount[0],
                                                                            p.pawnCount[1]},
          clock(p.halfmoveClock), irreversible(p.lastIrreversible),
          ep(p.epSquare), flags{p.alreadyMoved[0], p.alreadyMoved[1]}, kings{p.kingSquare[0],
                                                                             p.kingSquare[1]},
          occupied(p.occupiedBits) {
        std::memcpy(board, p.board, 64);
    }
    bool operator==(const Saved& o) const {
        return std::memcmp(board, o.board, 64) == 0 && key == o.key &&
               material[0] == o.material[0] && material[1] == o.material[1] &&
               pawnCount[0] == o.pawnCount[0] && pawnCount[1] == o.pawnCount[1] &&
               clock == o.clock && irreversible == o.irreversible && ep == o.ep &&
               flags[0] == o.flags[0] && flags[1] == o.flags[1] && kings[0] == o.kings[0] &&
               kings[1] == o.kings[1] && occupied == o.occupied;
    }
};

TEST(NewGame, StartPosition) {
    NewGame(pos);
    // Eight pawns at 100, four minor pieces at 300, two rooks at 500 and a queen at 900 make 3900;
    // the king adds nothing.
    EXPECT_EQ(pos.material[White], 3900);
    EXPECT_EQ(pos.material[Black], 3900);
    EXPECT_EQ(pos.pawnCount[White], 8);
    EXPECT_EQ(pos.pawnCount[Black], 8);
    EXPECT_EQ(pos.kingSquare[White], E1);
    EXPECT_EQ(pos.kingSquare[Black], E8);
    // Bit 0 is a1 and bit 63 is h8, so the two white ranks fill the low 16 bits and the two black
    // ranks the high 16.
    EXPECT_EQ(pos.occupiedBits, 0xFFFF00000000FFFFULL);
    EXPECT_EQ(pos.colourBits[White], 0xFFFFULL);
    EXPECT_EQ(pos.rookBits[Black], (Bitboard(1) << A8) | (Bitboard(1) << H8));
    EXPECT_EQ(pos.gamePly, 0);
    EXPECT_EQ(pos.searchPly, 1);
    EXPECT_EQ(pos.moveNumber, 1);
    EXPECT_EQ(pos.epSquare, 0);
    EXPECT_EQ(pos.hashKey, KeyOf(pos));
    EXPECT_TRUE(PositionIsConsistent(pos));
    // Only the side to move differs: the keys differ by exactly the side key.
    const uint64_t white = pos.hashKey;
    pos.sideToMove = Black;
    // The bare assignment above leaves hashKey as it was; SetupPosition derives it again from the
    // fields.
    SetupPosition(pos);
    EXPECT_EQ(white ^ pos.hashKey, sideKey);
}

TEST(DoMove, DoublePushThenReply) {
    NewGame(pos);
    // The undo record of a game move is the history slot at the current gamePly, here slot 0.
    UndoRecord& first = pos.history[pos.gamePly];
    DoMove(pos, MakeMove(Pawn, E2, E4, MoveDoublePush), first);
    EXPECT_EQ(pos.epSquare, E3);
    // The clock does not fall back to 0 on a pawn move. It counts on, and lastIrreversible takes
    // its value, here 1, to mark the push; the knight move below brings the clock to 2.
    EXPECT_EQ(pos.halfmoveClock, 1);
    EXPECT_EQ(pos.lastIrreversible, 1);
    EXPECT_EQ(pos.lastTo[1], E4);
    EXPECT_EQ(pos.keyHistory[1], pos.hashKey);
    EXPECT_EQ(pos.hashKey, KeyOf(pos));
    // A game move is DoMove followed by PassGameMove; only then may the reply be made, with the
    // history slot that gamePly names at that moment.
    PassGameMove(pos);
    DoMove(pos, MakeMove(Knight, G8, F6, MoveNormal), pos.history[pos.gamePly]);
    // The right to capture en passant lasts for one reply, so any other move must clear the square
    // and take its key out again.
    EXPECT_EQ(pos.epSquare, 0);
    EXPECT_EQ(pos.halfmoveClock, 2);
    EXPECT_EQ(pos.hashKey, KeyOf(pos));
    EXPECT_TRUE(PositionIsConsistent(pos));
}

// Makes the move and checks the result against a recomputation.
void MakeAndCheck(const Move move, UndoRecord& undo) {
    // The caller keeps undo for its UndoMove and compares the restored position with a Saved
    // itself.
    DoMove(pos, move, undo);
    EXPECT_TRUE(PositionIsConsistent(pos));
    EXPECT_EQ(pos.hashKey, KeyOf(pos));
}

TEST(DoMove, Castling) {
    SetFen(pos, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    const Saved before(pos);
    UndoRecord undo;
    // The number is the code of the white king's castling from e1 to g1, written out so that the
    // packed form is tested as well as MakeMove.
    MakeAndCheck(134182, undo);
    EXPECT_EQ(pos.board[G1], King);
    EXPECT_EQ(pos.board[F1], Rook);
    EXPECT_EQ(pos.board[H1], 0);
    EXPECT_EQ(pos.board[E1], 0);
    EXPECT_EQ(pos.kingSquare[White], G1);
    // Bit 1 stands for castling lost on the h-side and bit 2 for the a-side, so a king that has
    // castled has 1 + 2 = 3. The undo record holds the flags from before the move, here 0.
    EXPECT_EQ(pos.alreadyMoved[White], 3);
    EXPECT_EQ(undo.savedAlreadyMoved[White], 0);
    UndoMove(pos, undo);
    EXPECT_TRUE(Saved(pos) == before);

    SwitchSides(pos);
    MakeAndCheck(MakeMove(King, E8, C8, MoveCastle), undo);
    EXPECT_EQ(pos.board[C8], -King);
    EXPECT_EQ(pos.board[D8], -Rook);
    EXPECT_EQ(pos.board[A8], 0);
    UndoMove(pos, undo);
    // The turn goes back to White before the comparison, because the saved key was taken with
    // White to move.
    SwitchSides(pos);
    EXPECT_TRUE(Saved(pos) == before);
}

// The expected flags are the state after the move, including rights the FEN already lacks. In the
// second case Black has no a-side right, so the flag is 2 before and after the rook leaves b8. In
// the last, White's 2 likewise comes from the FEN and not from the capture on a2.
TEST(DoMove, RookMovesAndCapturesTakeCastlingRights) {
    struct Case {
        const char* fen;
        Move move;
        int moverFlags, victimFlags; // afterwards
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", MakeMove(Rook, A8, A5, MoveNormal), 2, 0},
        {"1r2k2r/8/8/8/8/8/8/R3K2R b KQk - 0 1", MakeMove(Rook, B8, B5, MoveNormal), 2, 0},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", MakeMove(Rook, H1, H5, MoveNormal), 1, 0},
        // A rook taken on its home square takes its owner's castling on that side.
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", MakeMove(Rook, A1, A8, MoveNormal, 0, Rook), 2, 2},
        {"r3k2r/8/8/8/8/8/6b1/R3K2R b KQkq - 0 1", MakeMove(Bishop, G2, H1, MoveNormal, 0, Rook), 0,
         1},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", MakeMove(Rook, H8, H1, MoveNormal, 0, Rook), 1, 1},
        // Elsewhere a captured rook changes nothing.
        {"r3k2r/8/8/8/8/8/R7/4K2R b Kkq - 0 1", MakeMove(Rook, A8, A2, MoveNormal, 0, Rook), 2, 2},
    };
    for (const auto& c : cases) {
        SetFen(pos, c.fen);
        const Saved before(pos);
        const int us = pos.sideToMove;
        UndoRecord undo;
        MakeAndCheck(c.move, undo);
        EXPECT_EQ(pos.alreadyMoved[us], c.moverFlags) << c.fen;
        EXPECT_EQ(pos.alreadyMoved[us ^ 1], c.victimFlags) << c.fen;
        UndoMove(pos, undo);
        EXPECT_TRUE(Saved(pos) == before) << c.fen;
    }
}

TEST(DoMove, EnPassantAndPromotion) {
    SetFen(pos, "4k3/8/8/2pP4/8/8/8/4K3 w - c6 0 1");
    Saved before(pos);
    UndoRecord undo;
    const Move ep = MakeMove(Pawn, D5, C6, MoveEnPassant);
    // The target square is empty, so the captured field stays 0 and DoMove must find the pawn on
    // c5 from the move kind.
    EXPECT_EQ(MoveCaptured(ep), 0);
    MakeAndCheck(ep, undo);
    EXPECT_EQ(pos.board[C5], 0);
    EXPECT_EQ(pos.board[C6], Pawn);
    EXPECT_EQ(pos.material[Black], 0);
    EXPECT_EQ(pos.pawnCount[Black], 0);
    UndoMove(pos, undo);
    EXPECT_TRUE(Saved(pos) == before);

    SetFen(pos, "4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1");
    before = Saved(pos);
    // Black captures down the board, so the taken pawn stands one rank above the target. Unmaking
    // must put it back on d4 and leave d3 empty.
    MakeAndCheck(MakeMove(Pawn, E4, D3, MoveEnPassant), undo);
    UndoMove(pos, undo);
    EXPECT_EQ(pos.board[D4], Pawn);
    EXPECT_EQ(pos.board[D3], 0);
    EXPECT_TRUE(Saved(pos) == before);

    SetFen(pos, "r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
    before = Saved(pos);
    // Promotion code 3 gives a queen and 0, used below, a knight. White gains 900 - 100 = 800 and
    // loses its pawn from pawnCount, while Black loses the rook's 500.
    MakeAndCheck(MakeMove(Pawn, B7, A8, MovePromotion, 3, Rook), undo);
    EXPECT_EQ(pos.material[Black], before.material[Black] - 500);
    EXPECT_EQ(pos.material[White], before.material[White] + 800);
    EXPECT_EQ(pos.pawnCount[White], 0);
    EXPECT_EQ(undo.placed, Queen);
    EXPECT_EQ(pos.board[A8], Queen);
    UndoMove(pos, undo);
    EXPECT_TRUE(Saved(pos) == before);

    MakeAndCheck(MakeMove(Pawn, B7, A8, MovePromotion, 0, Rook), undo);
    EXPECT_EQ(pos.board[A8], Knight);
    UndoMove(pos, undo);
    // Unmaking returns a pawn to b7, not the piece that stood on a8.
    EXPECT_EQ(pos.board[B7], Pawn);
    EXPECT_EQ(pos.board[A8], -Rook);
    EXPECT_TRUE(Saved(pos) == before);
}

#if VOSSIK_CHECKS
// The checked build stops at the first make or unmake that leaves the views disagreeing.
TEST(DoMoveDeathTest, CheckedBuildStopsAtADisagreeingPosition) {
    NewGame(pos);
    pos.material[Black] += 1; // a counter this move leaves alone
    UndoRecord undo;
    // The death test runs the move in a child process, so here pos still carries the extra point
    // and is set up anew afterwards.
    EXPECT_DEATH(DoMove(pos, MakeMove(Pawn, E2, E4, MoveDoublePush), undo), "PositionIsConsistent");
    NewGame(pos);
}
#endif

TEST(IsAttacked, AskedForTheSideNotToMove) {
    NewGame(pos);
    EXPECT_EQ(IsAttacked(pos, E1), 0);
    EXPECT_EQ(IsAttacked(pos, F3), 0);
    // Attacks are those of the side not to move. After the switch White is the attacker, and f3 is
    // covered by the pawns on e2 and g2 and the knight on g1.
    SwitchSides(pos);
    EXPECT_EQ(IsAttacked(pos, F3), 1);
    EXPECT_EQ(IsAttacked(pos, E1), 1); // the queen on d1 guards it

    // White is to move in all the cases, so Black attacks. A pawn on d5 therefore reaches c4 but
    // not d4, and one on a5 reaches b4.
    struct Case {
        const char* fen;
        int square, attacked;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/r3K3 w - - 0 1", A8, 1},  // rook up the open file
        {"4k3/8/8/8/N7/8/8/r3K3 w - - 0 1", A5, 0}, // blocked at a4 ...
        {"4k3/8/8/8/N7/8/8/r3K3 w - - 0 1", A4, 1}, // ... which is attacked itself
        {"4k3/8/8/8/n7/8/8/r3K3 w - - 0 1", A4, 1}, // whoever stands there
        {"k7/8/8/8/3q4/8/8/4K3 w - - 0 1", H8, 1},  // queen on a diagonal
        {"k7/8/8/8/3q4/8/8/4K3 w - - 0 1", D8, 1},  // and on a file
        {"k7/8/8/8/3b4/8/8/4K3 w - - 0 1", D8, 0},  // a bishop has no file
        {"k7/8/8/8/3r4/8/8/4K3 w - - 0 1", H8, 0},  // a rook has no diagonal
        {"4k3/8/8/3p4/8/8/8/4K3 w - - 0 1", C4, 1}, // black pawn on d5
        {"4k3/8/8/3p4/8/8/8/4K3 w - - 0 1", D4, 0}, {"4k3/8/8/p7/8/8/8/4K3 w - - 0 1", B4, 1},
        {"8/8/8/8/8/8/8/4K2k w - - 0 1", G2, 1}, // next to the enemy king
        {"8/8/8/8/8/8/8/4K2k w - - 0 1", F2, 0},    {"4k3/8/8/8/8/5n2/8/4K3 w - - 0 1", E1, 1},
    };
    for (const auto& c : cases) {
        SetFen(pos, c.fen);
        EXPECT_EQ(IsAttacked(pos, c.square), c.attacked) << c.fen << " square " << c.square;
    }
}

} // namespace
