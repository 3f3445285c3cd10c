// The generators against reference leaf counts, and make/unmake round trips over every
// pseudo-legal move of positions reached by random legal play.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board/tables.h"
#include "movegen/generate.h"
#include "support/fixture.h"

namespace {

#if VOSSIK_CHECKS
// Checks the generators and make/unmake on the positions of standard.epd. Perft leaf counts are
// held against the reference numbers, the legality guard against an attack test made after the
// move, and make/unmake against snapshots of the position. The tests share one global position,
// which SetFen loads afresh for each case. A move is tried between DoMove and UndoMove; where the
// child itself is examined, a pair of SwitchSides calls goes inside that bracket, because UndoMove
// expects the mover's turn.
constexpr uint64_t PerftBudget = 250000; // largest reference count run per position
constexpr int RandomGames = 3, RandomPlies = 25;
#else
constexpr uint64_t PerftBudget = 10000000;
constexpr int RandomGames = 8, RandomPlies = 80;
#endif

Position pos;

struct EpdCase {
    std::string fen;
    std::vector<uint64_t> counts; // counts[d - 1] = leaves at depth d
};

// Counts are stored in the order they are read and the depth number is dropped, so a line has to
// list its depths from 1 without a gap. A file that cannot be opened gives an empty list, which
// the size check in the Perft test catches.
std::vector<EpdCase> ReadEpd() {
    std::vector<EpdCase> cases;
    std::ifstream in(TestDataDir() + "/standard.epd");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        EpdCase c;
        const size_t semi = line.find(';');
        c.fen = line.substr(0, semi);
        // The rest starts with the semicolon itself, so the first field is empty and sscanf skips
        // it. A case line must contain a semicolon, since substr at npos throws.
        std::stringstream fields(line.substr(semi));
        std::string field;
        while (std::getline(fields, field, ';')) {
            int depth;
            unsigned long long n;
            if (std::sscanf(field.c_str(), " D%d %llu", &depth, &n) == 2) c.counts.push_back(n);
        }
        cases.push_back(c);
    }
    return cases;
}

// The inner call fills the list from index 0, and its result tells GenerateN where to go on. The
// outer result is the length of the whole list.
int FullList(const Position& p, Move* list) { return GenerateN(p, list, GenerateAP(p, list, 0)); }

TEST(Perft, StandardPositionsMatchReferenceCounts) {
    const auto cases = ReadEpd();
    ASSERT_EQ(cases.size(), 7u);
    for (const auto& c : cases) {
        SetFen(pos, c.fen);
        // Stops at the first count above the budget. The usual start position, with 20, 400, 8902,
        // 197281 and 4865609 leaves, would run to depth 4 under a budget of 250000 and to depth 5
        // under 10000000.
        for (size_t d = 1; d <= c.counts.size() && c.counts[d - 1] <= PerftBudget; ++d)
            EXPECT_EQ(Perft(pos, int(d)), c.counts[d - 1]) << c.fen << " depth " << d;
    }
}

// What the guard let through without an attack test, and which illegal moves it sent to it.
struct GuardTally {
    int positions = 0, untested = 0, illegalPinned = 0, illegalEnPassant = 0, illegalInCheck = 0;
    int refused = 0, evasionsMade = 0; // in check: refused unmade, and made to be tested
    int maskedShorter = 0;             // in check: lists the masked generators shortened
};

// Below pos, to depth plies: the guard's answer for every pseudo-legal move against make plus
// the attack test.
void CompareGuard(Position& p, int depth, const std::string& fen, GuardTally& tally) {
    Move list[MaxMoves];
    const int n = FullList(p, list);
    const bool inCheck = IsAttacked(p, p.kingSquare[p.sideToMove]);
    // Built once before a move is made, and then asked about the whole list. It describes the
    // parent position, so it must not be rebuilt between make and unmake.
    const LegalityGuard guard = PrepareLegality(p, inCheck);
    ++tally.positions;
    if (inCheck) {
        // The masked generators give the full list without the refused moves, in its order.
        const Bitboard allowed = guard.evasions | bitMask[p.kingSquare[p.sideToMove ^ 1]];
        // The enemy king's square is added to the evasions because king captures stay in the
        // masked list even where the guard would refuse them. The expected list below makes the
        // same exception.
        Move masked[MaxMoves];
        const int k = GenerateN(p, masked, GenerateAP(p, masked, 0, allowed), allowed);
        std::vector<Move> expected;
        for (int i = 0; i < n; ++i)
            if (!GuardRefuses(guard, list[i]) || MoveCaptured(list[i]) == King)
                expected.push_back(list[i]);
        EXPECT_EQ(std::vector<Move>(masked, masked + k), expected) << fen;
        tally.maskedShorter += k < n;
    }
    for (int i = 0; i < n; ++i) {
        const Move m = list[i];
        if (MoveKindOf(m) == MoveKingCapture) continue;
        UndoRecord undo;
        DoMove(p, m, undo);
        // DoMove leaves sideToMove with the mover, so this asks whether the mover's own king hangs
        // after the move. It is the reference answer for the guard.
        const bool legal = !IsAttacked(p, p.kingSquare[p.sideToMove]);
        EXPECT_EQ(MadeMoveIsLegal(p, m, guard), legal) << fen << " move " << m;
        const bool refused = GuardRefuses(guard, m);
        // A refusal binds in one direction: a refused move must be illegal, but a move that is not
        // refused may still be illegal and is left to MadeMoveIsLegal.
        EXPECT_FALSE(refused && legal) << fen << " refused legal move " << m;
        EXPECT_FALSE(refused && !inCheck) << fen << " refused out of check " << m;
        tally.refused += refused;
        tally.evasionsMade += inCheck && !refused && MovePiece(m) != King;
        // testFrom holds one bit per origin square. En passant counts as tested from any square,
        // since it takes two pawns off their squares at once and the origin alone cannot tell what
        // line opens.
        const bool tested = MoveKindOf(m) == MoveEnPassant || ((guard.testFrom >> MoveFrom(m)) & 1);
        tally.untested += !tested;
        // Check is asked first, so an illegal en passant made in check counts here. Illegal king
        // moves out of check enter none of the three counters.
        if (!legal && inCheck)
            tally.illegalInCheck += 1;
        else if (!legal && MoveKindOf(m) == MoveEnPassant)
            tally.illegalEnPassant += 1;
        else if (!legal && MovePiece(m) != King)
            tally.illegalPinned += 1;
        // Descends through legal moves alone. The second SwitchSides gives the turn back before
        // UndoMove.
        if (legal && depth > 1) {
            SwitchSides(p);
            CompareGuard(p, depth - 1, fen, tally);
            SwitchSides(p);
        }
        UndoMove(p, undo);
    }
}

TEST(Legality, GuardAgreesWithTheAttackTestOverThePerftTrees) {
    GuardTally tally;
    for (const auto& c : ReadEpd()) {
        // A line with seven counts goes one ply deeper, so adding or removing a depth in the data
        // file changes which position gets depth 4.
        SetFen(pos, c.fen);
        // The third position's pins along the rank and its en-passant traps lie deeper.
        CompareGuard(pos, c.counts.size() == 7 ? 4 : 3, c.fen, tally);
    }
    // These floors keep the comparison from passing emptily: each kind of case has to have come up
    // at least once.
    EXPECT_GE(tally.positions, 5000);
    EXPECT_GT(tally.untested, 0);
    EXPECT_GT(tally.illegalPinned, 0);
    EXPECT_GT(tally.illegalEnPassant, 0);
    EXPECT_GT(tally.illegalInCheck, 0);
    EXPECT_GT(tally.refused, 0);
    EXPECT_GT(tally.evasionsMade, 0);
    EXPECT_GT(tally.maskedShorter, 0);
}

// Every field that make and unmake write, except the histories.
struct Snapshot {
    int8_t board[64];
    Bitboard colour[2], occupied, pawns[2], knights[2], bishops[2], rooks[2], queens[2];
    uint64_t key;
    int32_t material[2], pawnCount[2], lastIrreversible, halfmoveClock, gamePly;
    int8_t kingSquare[2], sideToMove, epSquare, alreadyMoved[2];

    explicit Snapshot(const Position& p) {
        std::memcpy(board, p.board, sizeof board);
        occupied = p.occupiedBits;
        key = p.hashKey;
        lastIrreversible = p.lastIrreversible;
        halfmoveClock = p.halfmoveClock;
        gamePly = p.gamePly;
        sideToMove = p.sideToMove;
        epSquare = p.epSquare;
        for (int c = 0; c < 2; ++c) {
            colour[c] = p.colourBits[c];
            pawns[c] = p.pawnBits[c];
            knights[c] = p.knightBits[c];
            bishops[c] = p.bishopBits[c];
            rooks[c] = p.rookBits[c];
            queens[c] = p.queenBits[c];
            material[c] = p.material[c];
            pawnCount[c] = p.pawnCount[c];
            kingSquare[c] = p.kingSquare[c];
            alreadyMoved[c] = p.alreadyMoved[c];
        }
    }
    // Compares field by field because padding bytes in the struct need not match; memcmp is used
    // for the byte board alone.
    bool operator==(const Snapshot& o) const {
        for (int c = 0; c < 2; ++c)
            if (colour[c] != o.colour[c] || pawns[c] != o.pawns[c] || knights[c] != o.knights[c] ||
                bishops[c] != o.bishops[c] || rooks[c] != o.rooks[c] || queens[c] != o.queens[c] ||
                material[c] != o.material[c] || pawnCount[c] != o.pawnCount[c] ||
                kingSquare[c] != o.kingSquare[c] || alreadyMoved[c] != o.alreadyMoved[c])
                return false;
        return std::memcmp(board, o.board, sizeof board) == 0 && occupied == o.occupied &&
               key == o.key && lastIrreversible == o.lastIrreversible &&
               halfmoveClock == o.halfmoveClock && gamePly == o.gamePly &&
               sideToMove == o.sideToMove && epSquare == o.epSquare;
    }
};

// Makes each move, checks the child against a full recomputation, takes it back and
// checks that nothing changed. Returns the legal moves.
std::vector<Move> CheckEveryMove(Position& p, const std::string& where, int* kindsSeen) {
    Move list[MaxMoves];
    const int n = FullList(p, list);
    std::vector<Move> legal;
    // Taken once and compared after every unmake, so damage left by one move also shows on the
    // moves after it.
    const Snapshot before(p);
    for (int i = 0; i < n; ++i) {
        EXPECT_NE(MoveKindOf(list[i]), MoveKingCapture) << where;
        // EXPECT_NE reports and carries on, so this skip is what keeps the king capture away from
        // DoMove.
        if (MoveKindOf(list[i]) == MoveKingCapture) continue;
        kindsSeen[MoveKindOf(list[i])] += 1;
        UndoRecord undo;
        DoMove(p, list[i], undo);
        EXPECT_TRUE(PositionIsConsistent(p)) << where << " move " << list[i];
        const bool isLegal = !IsAttacked(p, p.kingSquare[p.sideToMove]);
        SwitchSides(p);
        // Both snapshots are taken with the turn passed, so the fields kept up by DoMove and those
        // rebuilt by SetupPosition describe the same child. Illegal moves go through this too.
        const Snapshot made(p);
        SetupPosition(p); // recomputes everything derived from the board
        EXPECT_TRUE(Snapshot(p) == made) << where << " move " << list[i];
        SwitchSides(p);
        UndoMove(p, undo);
        EXPECT_TRUE(Snapshot(p) == before) << where << " move " << list[i];
        if (isLegal) legal.push_back(list[i]);
    }
    return legal;
}

TEST(MakeUnmake, EveryMoveOfRandomGamesRoundTrips) {
    // The fixed seed replays the same games on every run.
    std::mt19937 rng(2024);
    int positions = 0, kindsSeen[8] = {};
    for (const auto& c : ReadEpd()) {
        for (int game = 0; game < RandomGames; ++game) {
            SetFen(pos, c.fen);
            for (int ply = 0; ply < RandomPlies; ++ply) {
                const std::string where = c.fen + " ply " + std::to_string(ply);
                const auto legal = CheckEveryMove(pos, where, kindsSeen);
                ++positions;
                // A recorded failure stays set for the whole test, so each later game ends after
                // its first position instead of flooding the output.
                if (legal.empty() || HasFailure()) break;
                // The game move goes into the history, as the driver plays it.
                UndoRecord& record = pos.history[pos.gamePly];
                // The record was bound at the ply before the move, so it stays the right slot even
                // if gamePly advances.
                DoMove(pos, legal[rng() % legal.size()], record);
                PassGameMove(pos);
            }
        }
    }
    for (int kind = MoveNormal; kind <= MoveCastle; ++kind) EXPECT_GT(kindsSeen[kind], 0) << kind;
#if !VOSSIK_CHECKS
    // Seven lines of 8 games and 80 plies give at most 4480 positions. The build with checks
    // reaches at most 7 * 3 * 25 = 525, so this floor cannot apply there.
    EXPECT_GE(positions, 2000);
#endif
}

} // namespace
