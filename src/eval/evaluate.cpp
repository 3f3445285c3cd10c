// The static evaluation: material, file scan, king safety, pawn structure and the
// piece terms, each booked into a per-colour position score. With the report flag
// every term also prints its row; the search's copy is compiled without that code.
#include <bit>
#include <cstring>
#include <initializer_list>

#include "board/tables.h"
#include "eval/eval.h"

namespace {

// What the pawns alone decide, [colour]. It depends on the two pawn sets (and the
// tables and settings), so the search keeps it in a cache, one cache line an entry.
struct PawnFacts {
    // The cache key: both pawn sets complemented, so that an entry of zeros (cleared, or
    // a new thread's) matches no position.
    Bitboard pawnKey[2];
    Bitboard passed[2];
    int32_t pawnScore[2]; // the pawn terms that need no other piece
    uint8_t files[2];     // bit f: the colour has a pawn on file f
    // The danger points of the king's wing by the king's file, the intact refuge taken
    // off and held to the curve's range 0-100. The c- and f-file hold a wing's plain
    // points, which a king that may still castle also counts for the other wing.
    uint8_t kingDanger[2][8];
};
static_assert(sizeof(PawnFacts) == 64);

constexpr Bitboard Bit(int s) { return Bitboard{1} << s; }
constexpr Bitboard FileBits(int f) { return Bitboard{0x0101010101010101} << f; }
constexpr Bitboard RankBits(int r) { return Bitboard{0xFF} << (8 * r); }

inline int32_t Row(int row, int i) { return EngineSettings[row + i]; }
// The rows could in principle push a wing past the curve's end.
inline uint8_t CurveIndex(int points) {
    return uint8_t(points < 0 ? 0 : points > 100 ? 100 : points);
}
inline int32_t Curve(int points) { return kingDangerCurve[CurveIndex(points)]; }

inline int BackRank(int colour) { return colour == White ? 0 : 7; }
inline int SquareOf(int colour, int file, int relativeRank) {
    return 8 * (colour == White ? relativeRank : 7 - relativeRank) + file;
}

// Anti-fianchetto pattern, [colour][king's wing]: the missing own pawn and the square of
// the enemy pawn or bishop that, with a queen, threatens mate there.
struct FianchettoHole {
    int ownPawn;
    int enemyPiece;
};
constexpr FianchettoHole fianchettoHole[2][2] = {{{B7, C6}, {G7, F6}}, {{B2, C3}, {G2, F3}}};

// Own fianchetto, [colour][wing of the king]: the pawn one step forward on the knight's
// file and the squares where the bishop guards it.
struct Fianchetto {
    int pawn;
    Bitboard bishops;
};
constexpr Fianchetto fianchetto[2][2] = {
    {{B6, Bit(A8) | Bit(B7) | Bit(C8)}, {G6, Bit(F8) | Bit(G7) | Bit(H8)}},
    {{B3, Bit(A1) | Bit(B2) | Bit(C1)}, {G3, Bit(F1) | Bit(G2) | Bit(H1)}}};

// A bishop at home shut in by its neighbours' pawns with its own file's pawn gone.
struct Cage {
    int bishop;
    Bitboard pawns;
    int emptySquare;
};
constexpr Cage cages[2][2] = {{{C8, Bit(B7) | Bit(D7), C7}, {F8, Bit(E7) | Bit(G7), F7}},
                              {{C1, Bit(B2) | Bit(D2), C2}, {F1, Bit(E2) | Bit(G2), F2}}};

// File sets are bytes, bit f for file f.
constexpr uint32_t wingFiles[2] = {0x07, 0xE0}; // a-c, f-h
// The two outer files of each wing: their cover decides whether a refuge is intact.
constexpr uint32_t outerFiles[2] = {0x03, 0xC0};

inline uint32_t FilesOf(Bitboard b) {
    b |= b >> 32;
    b |= b >> 16;
    b |= b >> 8;
    return uint32_t(b & 0xFF);
}
inline Bitboard FilesMask(uint32_t files) { return Bitboard(files) * 0x0101010101010101; }
inline uint32_t RankByte(Bitboard b, int rank) { return uint32_t(b >> (8 * rank)) & 0xFF; }
inline Bitboard NorthFill(Bitboard b) {
    b |= b << 8;
    b |= b << 16;
    return b | b << 32;
}
inline Bitboard SouthFill(Bitboard b) {
    b |= b >> 8;
    b |= b >> 16;
    return b | b >> 32;
}
inline Bitboard WithNeighbourFiles(Bitboard b) {
    return b | ((b << 1) & ~FileBits(0)) | ((b >> 1) & ~FileBits(7));
}
inline Bitboard PawnAttacksBy(Bitboard pawns, int c) {
    return c == White ? ((pawns << 7) & ~FileBits(7)) | ((pawns << 9) & ~FileBits(0))
                      : ((pawns >> 9) & ~FileBits(7)) | ((pawns >> 7) & ~FileBits(0));
}

// The files and passed pawns; the report's facts, and the start of a cache entry's.
void ScanFiles(const Position& pos, PawnFacts& pf) {
    for (int c : {Black, White}) pf.files[c] = uint8_t(FilesOf(pos.pawnBits[c]));
    // A pawn is passed when no enemy pawn stands ahead of it on its file or the files
    // beside it; the fills mark the squares behind each enemy pawn.
    pf.passed[White] =
        pos.pawnBits[White] & ~WithNeighbourFiles(SouthFill(pos.pawnBits[Black] >> 8));
    pf.passed[Black] =
        pos.pawnBits[Black] & ~WithNeighbourFiles(NorthFill(pos.pawnBits[White] << 8));
}

// The pawn counts of one wing that colour c's danger rows are indexed by.
struct WingPawns {
    int openLines;      // pawnless files
    int halfOpenLines;  // files with enemy pawns only
    int sidePawnPoints; // own pawns off their second rank: one on the third, two beyond
    bool shelterWeak;   // an outer file without an own pawn on the second rank
};

WingPawns ScanWing(const Position& pos, const PawnFacts& pf, int c, int wing) {
    const uint32_t own = pf.files[c], enemy = pf.files[c ^ 1];
    const uint32_t secondRank = RankByte(pos.pawnBits[c], c == White ? 1 : 6);
    const uint32_t thirdRank = RankByte(pos.pawnBits[c], c == White ? 2 : 5);
    const uint32_t advanced = wingFiles[wing] & own & ~secondRank;
    WingPawns w;
    w.openLines = std::popcount(wingFiles[wing] & ~(own | enemy));
    w.halfOpenLines = std::popcount(wingFiles[wing] & ~own & enemy);
    w.sidePawnPoints =
        std::popcount(advanced & thirdRank) + 2 * std::popcount(advanced & ~thirdRank);
    w.shelterWeak = (outerFiles[wing] & ~secondRank) != 0;
    return w;
}

inline int32_t WingDanger(const WingPawns& w) {
    return Row(RowOpenLineDanger, w.openLines) + Row(RowHalfOpenLineDanger, w.halfOpenLines) +
           Row(RowSidePawnDanger, w.sidePawnPoints);
}

// A king on a wing's two outer files behind an intact shelter is spared 5 points.
inline bool RefugeCounts(const WingPawns& w, int kingFile) {
    return !w.shelterWeak && (kingFile <= 1 || kingFile >= 6);
}

// The sections return what they add to colour c's position score; kept in locals, the
// sums stay in registers.
[[gnu::always_inline]] inline int32_t KingSafety(const Position& pos, const PawnFacts& pf, int c,
                                                 int report) {
    const int e = c ^ 1;
    int32_t score = 0;
    const int king = pos.kingSquare[c];
    const int kingFile = Line(king);
    const int kingWing = kingFile >= 4 ? KingSide : QueenSide;
    // The points of the king's wing, never below 0, and of the other wing.
    int32_t danger, otherDanger;
    if (report) {
        PrintEvalHeader(c == White ? "P_WHITE KING" : "P_BLACK KING");
        int32_t points[2];
        WingPawns wings[2];
        for (int wing : {QueenSide, KingSide}) {
            const WingPawns& w = wings[wing] = ScanWing(pos, pf, c, wing);
            const int32_t open = Row(RowOpenLineDanger, w.openLines);
            const int32_t halfOpen = Row(RowHalfOpenLineDanger, w.halfOpenLines);
            const int32_t side = Row(RowSidePawnDanger, w.sidePawnPoints);
            points[wing] = open + halfOpen + side;
            if (open) PrintEvalDanger("open line(s)", wing, c, open);
            if (halfOpen) PrintEvalDanger("half-open line(s)", wing, c, halfOpen);
            if (side) PrintEvalDanger("advanced sidepawns", wing, c, side);
        }
        danger = points[kingWing];
        otherDanger = points[kingWing ^ 1];
        if (RefugeCounts(wings[kingWing], kingFile)) {
            danger -= 5;
            PrintEvalDanger("intact refuge", kingWing, c, -5);
        }
        if (danger < 0) danger = 0;
    } else {
        // Held to 0-100 in the cache: the curve reads them the same.
        danger = pf.kingDanger[c][kingFile];
        otherDanger = pf.kingDanger[c][kingWing == KingSide ? 2 : 5];
    }

    if (pos.queenBits[e]) { // both mate threats need the enemy queen
        const FianchettoHole& hole = fianchettoHole[c][kingWing];
        if (!(pos.pawnBits[c] & Bit(hole.ownPawn)) &&
            ((pos.pawnBits[e] | pos.bishopBits[e]) & Bit(hole.enemyPiece))) {
            danger += 5;
            if (report) PrintEvalDanger("anti fianchetto mate threat", kingWing, c, 5);
        }
        if (kingWing == KingSide && pos.rookBits[e] &&
            !((pf.files[White] | pf.files[Black]) & 0x80)) {
            danger += 50;
            if (report) PrintEvalDanger("trojan horse mate threat", KingSide, c, 50);
        }
    }

    int32_t last;
    if (pos.alreadyMoved[c] == 3) {
        const int32_t d = Curve(danger);
        score -= d;
        last = -d;
        if (report && d)
            PrintEvalScore(kingWing == KingSide ? "total kingside danger"
                                                : "total queenside danger",
                           -1, c, -d);
    } else {
        // Castling is still open somewhere, so either wing may become the king's home.
        const int32_t k = (-Curve(kingWing == KingSide ? danger : otherDanger)) >> 1;
        score += k;
        if (report && k) PrintEvalScore("total kingside danger (50%)", -1, c, k);
        const int32_t q = (-Curve(kingWing == QueenSide ? danger : otherDanger)) >> 1;
        score += q;
        last = q;
        if (report && q) PrintEvalScore("total queenside danger (50%)", -1, c, q);
        if (king == SquareOf(c, 4, 0) && !((pf.files[White] | pf.files[Black]) & 0x10)) {
            score -= 20;
            if (report) PrintEvalScore("uncastled king and open E line", -1, c, -20);
        }
    }

    if (last != 0 && !pos.queenBits[e]) {
        const int32_t m = last >> 1;
        score -= m;
        if (report && m) PrintEvalScore("captured queen mitigation", -1, c, -m);
    }
    if (pos.startAlreadyMoved[c] == 0 && pos.alreadyMoved[c] != 0 && kingFile >= 3 &&
        kingFile <= 5) {
        score -= 40;
        if (report) PrintEvalScore("castling loss penalty", -1, c, -40);
    }
    if (pos.gamePhase != PhaseEndgame) {
        const int32_t v = kingTable[c][king];
        score += v;
        if (report && v) PrintEvalScore("midgame KING positional table", -1, c, v);
    }
    return score;
}

// The own pawns that the pawn-only terms single out, for colour c.
struct PawnSets {
    Bitboard multi;    // on a file with two or more
    Bitboard isolated; // no own pawn on the files beside
    Bitboard covered;  // guarded by an own pawn
    Bitboard twins;    // an own pawn beside on the same rank
};

inline PawnSets SortPawns(const Position& pos, const PawnFacts& pf, int c) {
    const Bitboard own = pos.pawnBits[c];
    const uint32_t files = pf.files[c];
    PawnSets sets;
    sets.multi = own & FilesMask(FilesOf(own & NorthFill(own << 8)));
    sets.isolated = own & ~FilesMask(((files << 1) | (files >> 1)) & 0xFF);
    sets.covered = own & PawnAttacksBy(own, c);
    sets.twins = own & (((own << 1) & ~FileBits(0)) | ((own >> 1) & ~FileBits(7)));
    return sets;
}

// Which pawn terms a call books: all of them (the report), or only those that look at
// other pieces too (the quiet evaluation, which has the others from the cache).
enum PawnTermSet { AllPawnTerms, PieceTerms };

[[gnu::always_inline]] inline int32_t PawnStructure(const Position& pos, const PawnFacts& pf, int c,
                                                    int report, int terms) {
    const int e = c ^ 1;
    int32_t score = 0;
    const bool pawnOnly = terms != PieceTerms;
    if (report) PrintEvalHeader(c == White ? "P_WHITE PAWNS" : "P_BLACK PAWNS");

    const Bitboard own = pos.pawnBits[c];
    const PawnSets sets = SortPawns(pos, pf, c);
    if (pawnOnly) {
        const int32_t multi = -10 * std::popcount(sets.multi);
        score += multi;
        if (report && multi) PrintEvalScore("multi-pawn(s)", -1, c, multi);
    }

    const int king = pos.kingSquare[c];
    int32_t tableSum = 0;
    // The terms with other pieces concern passed pawns only.
    for (Bitboard b = pawnOnly ? own : pf.passed[c]; b; b &= b - 1) {
        const int s = std::countr_zero(b);
        const Bitboard bit = Bit(s);
        const int f = Line(s);
        const int rr = RelativeRank(c, s);
        if (pawnOnly) {
            tableSum += pawnTable[c][s];
            if (sets.isolated & bit) {
                score -= 20;
                if (report) PrintEvalScore("isolated pawn", s, c, -20);
            }
        }

        const bool passed = pf.passed[c] & bit;
        if (passed && pawnOnly) {
            const int32_t bonus = Row(RowPassedPawnBonus, rr);
            score += bonus;
            if (report && bonus) PrintEvalScore("passed pawn", s, c, bonus);
        }
        if (passed) {
            if (pos.colourBits[e] & pawnStep[s][c]) {
                const int32_t v = Row(RowBlockedPassedPawnBonus, rr);
                score += v;
                if (report && v) PrintEvalScore("blocked passed pawn", s, c, v);
            }
            const int kingFile = Line(king);
            if ((kingFile == f - 1 || kingFile == f + 1) && RelativeRank(c, king) >= rr) {
                const int32_t v = Row(RowKingSupportBonus, rr);
                score += v;
                if (report && v) PrintEvalScore("king's support for passed pawn", s, c, v);
            }
        }
        if (!pawnOnly) continue;

        if (sets.covered & bit) {
            if (passed && rr == 6) {
                score += 90;
                if (report) PrintEvalScore("covered passed pawn on 7th rank", s, c, 90);
            } else {
                const int32_t v = Row(RowCoveredPawnBonus, rr);
                score += v;
                if (report && v)
                    PrintEvalScore(passed ? "covered passed pawn" : "covered pawn", s, c, v);
            }
        }

        if (sets.twins & bit) {
            const int32_t v = Row(RowTwinPawnBonus, rr);
            score += v;
            if (report && v) PrintEvalScore("twin pawn", s, c, v);
        }
    }
    score += tableSum;
    if (report && tableSum) PrintEvalScore("PAWN positional table sum", -1, c, tableSum);
    return score;
}

[[gnu::always_inline]] inline int32_t Knights(const Position& pos, int c, int report) {
    const int e = c ^ 1;
    int32_t score = 0, tableSum = 0;
    for (Bitboard b = pos.knightBits[c]; b; b &= b - 1) {
        const int s = std::countr_zero(b);
        tableSum += knightTable[c][s];
        if (!(pos.pawnBits[e] & pawnAttacks[s][c])) {
            const int support = std::popcount(pos.pawnBits[c] & pawnAttacks[s][e]);
            const int32_t v = outpostTable[c][s] * support;
            score += v;
            if (report && v) PrintEvalScore("knight outpost", s, c, v);
        }
    }
    score += tableSum;
    if (report && tableSum) PrintEvalScore("KNIGHT positional table sum", -1, c, tableSum);
    return score;
}

[[gnu::always_inline]] inline int32_t Bishops(const Position& pos, int c, int report) {
    const int e = c ^ 1;
    int32_t score = 0, tableSum = 0;
    for (Bitboard b = pos.bishopBits[c]; b; b &= b - 1) {
        const int s = std::countr_zero(b);
        tableSum += bishopTable[c][s];
        if (!(pos.pawnBits[e] & pawnAttacks[s][c]) && (pos.pawnBits[c] & pawnAttacks[s][e])) {
            const int32_t v = outpostTable[c][s];
            score += v;
            if (report && v) PrintEvalScore("bishop outpost", s, c, v);
        }
        const int mobility =
            std::popcount(BishopAttacksOf(pos.occupiedBits, s) & ~pos.colourBits[c]);
        score += mobility;
        if (report && mobility) PrintEvalScore("bishop mobility", s, c, mobility);
        if (Rank(s) == BackRank(c)) { // the cages' squares; seldom
            for (const Cage& cage : cages[c]) {
                if (s == cage.bishop && (pos.pawnBits[c] & cage.pawns) == cage.pawns &&
                    !(pos.pawnBits[c] & Bit(cage.emptySquare))) {
                    score -= 12;
                    if (report) PrintEvalScore("bishop caged on baseline", s, c, -12);
                }
            }
        }
    }

    const int count = std::popcount(pos.bishopBits[c]);
    if (count >= 2) {
        score += 25;
        if (report) PrintEvalScore("bishop pair", -1, c, 25);
    }
    const int king = pos.kingSquare[c];
    const int kingFile = Line(king);
    if (Rank(king) == BackRank(c) && (kingFile <= 2 || kingFile >= 5)) {
        const Fianchetto& fi = fianchetto[c][kingFile >= 5 ? KingSide : QueenSide];
        if ((pos.pawnBits[c] & Bit(fi.pawn)) && (pos.bishopBits[c] & fi.bishops)) {
            score += 20;
            if (report) PrintEvalScore("fianchettoed bishop", fi.pawn, c, 20);
        }
    }
    if (pos.gamePhase == PhaseEndgame) {
        score += 10 * count;
        if (report && count) PrintEvalScore("endgame bishop advantage", -1, c, 10 * count);
    }
    score += tableSum;
    if (report && tableSum) PrintEvalScore("BISHOP positional table sum", -1, c, tableSum);
    return score;
}

// A piece on its seventh rank counts when the enemy king is held on its back rank or
// enemy pawns stand on that rank to be eaten.
inline bool SeventhRankHolds(const Position& pos, int c, int s) {
    const int e = c ^ 1;
    return Rank(pos.kingSquare[e]) == BackRank(e) || (pos.pawnBits[e] & RankBits(Rank(s)));
}

[[gnu::always_inline]] inline int32_t Rooks(const Position& pos, const PawnFacts& pf, int c,
                                            int report) {
    const int e = c ^ 1;
    int32_t score = 0, tableSum = 0;
    for (Bitboard b = pos.rookBits[c]; b; b &= b - 1) {
        const int s = std::countr_zero(b);
        const int f = Line(s);
        tableSum += rookTable[c][s];

        if (!(pf.files[c] >> f & 1)) {
            if (!(pf.files[e] >> f & 1)) {
                score += 20;
                if (report) PrintEvalScore("rook on open line", s, c, 20);
            } else {
                score += 5;
                if (report) PrintEvalScore("rook on half-open line", s, c, 5);
            }
        }

        if (RelativeRank(c, s) == 6 && SeventhRankHolds(pos, c, s)) {
            const Bitboard along = RankAttacksOf(pos.occupiedBits, s);
            if (along & (pos.queenBits[c] | pos.rookBits[c])) {
                score += 40;
                if (report) PrintEvalScore("reinforced rook on 7th/2nd rank", s, c, 40);
            } else {
                score += 25;
                if (report) PrintEvalScore("single rook on 7th/2nd rank", s, c, 25);
            }
            const Bitboard ends = Bit(s & 56) | Bit((s & 56) + 7);
            if (Rank(pos.kingSquare[e]) == BackRank(e) && ((along | Bit(s)) & ends) == ends) {
                score += 15;
                if (report) PrintEvalScore("rook on 7th/2nd rank absolute", s, c, 15);
            }
        }

        if (pf.passed[c] & FileBits(f)) {
            const Bitboard filePawns = pos.pawnBits[c] & FileBits(f);
            const int front =
                c == White ? 63 - std::countl_zero(filePawns) : std::countr_zero(filePawns);
            if (FileAttacksOf(pos.occupiedBits, s) & Bit(front)) {
                score += 10;
                if (report) PrintEvalScore("rook supports passed pawn", s, c, 10);
            }
        }
    }
    score += tableSum;
    if (report && tableSum) PrintEvalScore("ROOK positional table sum", -1, c, tableSum);
    return score;
}

[[gnu::always_inline]] inline int32_t Queens(const Position& pos, int c, int report) {
    int32_t score = 0;
    const bool minorsAtHome = pos.colourBits[c] & minorHomeSquares[c];
    const bool queenAtHome = pos.queenBits[c] & Bit(SquareOf(c, 3, 0));
    int32_t tableSum = 0;
    for (Bitboard b = pos.queenBits[c]; b; b &= b - 1) {
        const int s = std::countr_zero(b);
        tableSum += queenTable[c][s];
        if (RelativeRank(c, s) == 6 && SeventhRankHolds(pos, c, s) &&
            (RankAttacksOf(pos.occupiedBits, s) & pos.rookBits[c])) {
            score += 20;
            if (report) PrintEvalScore("queen reinforces rook on 7th/2nd", s, c, 20);
        }
        if (minorsAtHome && !queenAtHome) {
            score -= 17;
            if (report) PrintEvalScore("too early developed queen", s, c, -17);
        }
    }
    score += tableSum;
    if (report && tableSum) PrintEvalScore("QUEEN positional table sum", -1, c, tableSum);
    return score;
}

// Recent pawn sets and their facts, one cache per thread. What the facts depend on
// besides the pawns changes only between searches, and each such change empties the
// cache of the thread that makes it; helper threads begin every search with an empty one.
constexpr int PawnCacheBits = 13;
alignas(64) thread_local PawnFacts pawnCache[1 << PawnCacheBits];

// Colour c's row entries, by relative rank, summed over a set of its pawns.
inline int32_t RowSum(Bitboard set, int row, int c) {
    int32_t sum = 0;
    for (; set; set &= set - 1) sum += Row(row, RelativeRank(c, std::countr_zero(set)));
    return sum;
}

// The terms of PawnStructure that need no other piece, summed set by set for the cache:
// fewer branches than the report's pawn-by-pawn walk, whose total it must match.
int32_t PawnOnlyScore(const Position& pos, const PawnFacts& pf, int c) {
    const Bitboard own = pos.pawnBits[c];
    const PawnSets sets = SortPawns(pos, pf, c);
    int32_t score = -10 * std::popcount(sets.multi) - 20 * std::popcount(sets.isolated);
    for (Bitboard b = own; b; b &= b - 1) score += pawnTable[c][std::countr_zero(b)];
    // A covered passed pawn on the seventh rank gets 90 instead of its covered row.
    const Bitboard coveredOnSeventh = sets.covered & pf.passed[c] & RankBits(c == White ? 6 : 1);
    score += 90 * std::popcount(coveredOnSeventh);
    score += RowSum(pf.passed[c], RowPassedPawnBonus, c);
    score += RowSum(sets.covered & ~coveredOnSeventh, RowCoveredPawnBonus, c);
    score += RowSum(sets.twins, RowTwinPawnBonus, c);
    return score;
}

// Kept out of line: most probes hit, and the quiet evaluation stays small without it.
[[gnu::noinline]] void FillPawnFacts(const Position& pos, PawnFacts& entry) {
    ScanFiles(pos, entry);
    for (int c : {Black, White}) {
        entry.pawnScore[c] = PawnOnlyScore(pos, entry, c);
        for (int wing : {QueenSide, KingSide}) {
            const WingPawns w = ScanWing(pos, entry, c, wing);
            const int32_t points = WingDanger(w);
            const uint8_t plain = CurveIndex(points), refuge = CurveIndex(points - 5);
            for (int f = 4 * wing; f < 4 * wing + 4; ++f)
                entry.kingDanger[c][f] = RefugeCounts(w, f) ? refuge : plain;
        }
    }
    entry.pawnKey[White] = ~pos.pawnBits[White];
    entry.pawnKey[Black] = ~pos.pawnBits[Black];
}

inline const PawnFacts& ProbePawnFacts(const Position& pos) {
    const Bitboard white = pos.pawnBits[White], black = pos.pawnBits[Black];
    const uint64_t mixed = (white ^ (black * 0x9E3779B97F4A7C15)) * 0xC2B2AE3D27D4EB4F;
    PawnFacts& entry = pawnCache[mixed >> (64 - PawnCacheBits)];
    if (entry.pawnKey[White] != ~white || entry.pawnKey[Black] != ~black) FillPawnFacts(pos, entry);
    return entry;
}

// Every section is inlined into both calls below, so the quiet copy has no report code
// at all.
[[gnu::always_inline]] inline int EvaluateWith(Position& pos, const PawnFacts& pf, int report) {
    int32_t positionScore[2] = {0, 0};
    pos.gamePhase = GamePhase(pos);

    if (report) {
        PrintEvalHeader("MATERIAL");
        PrintEvalScore("total white material", -1, White, pos.material[White]);
        PrintEvalScore("total black material", -1, Black, pos.material[Black]);
    }
    const int32_t materialBalance = pos.material[White] - pos.material[Black];

    positionScore[White] += KingSafety(pos, pf, White, report);
    positionScore[Black] += KingSafety(pos, pf, Black, report);
    if (report) {
        positionScore[White] += PawnStructure(pos, pf, White, 1, AllPawnTerms);
        positionScore[Black] += PawnStructure(pos, pf, Black, 1, AllPawnTerms);
    } else {
        // The terms with other pieces concern passed pawns only, which are rare.
        positionScore[White] += pf.pawnScore[White];
        if (pf.passed[White]) positionScore[White] += PawnStructure(pos, pf, White, 0, PieceTerms);
        positionScore[Black] += pf.pawnScore[Black];
        if (pf.passed[Black]) positionScore[Black] += PawnStructure(pos, pf, Black, 0, PieceTerms);
    }

    if (report) PrintEvalHeader("KNIGHTS");
    positionScore[White] += Knights(pos, White, report);
    positionScore[Black] += Knights(pos, Black, report);
    if (report) PrintEvalHeader("BISHOPS");
    positionScore[White] += Bishops(pos, White, report);
    positionScore[Black] += Bishops(pos, Black, report);
    if (report) PrintEvalHeader("ROOKS");
    positionScore[White] += Rooks(pos, pf, White, report);
    positionScore[Black] += Rooks(pos, pf, Black, report);
    if (report) PrintEvalHeader("QUEENS");
    positionScore[White] += Queens(pos, White, report);
    positionScore[Black] += Queens(pos, Black, report);

    const int32_t positionBalance = positionScore[White] - positionScore[Black];
    const int32_t total = materialBalance + positionBalance;
    if (report) {
        PrintEvalHeader("CONCLUSION");
        PrintEvalScore("total material balance", -1, 2, materialBalance);
        PrintEvalScore("total position balance", -1, 2, positionBalance);
        PrintEvalHeader("");
        PrintEvalScore("overall balance", -1, 2, total);
    }

    if (pos.searchPly > pos.selDepth) pos.selDepth = pos.searchPly;
    return pos.sideToMove == White ? -total : total;
}

} // namespace

void ClearPawnCache() { std::memset(pawnCache, 0, sizeof pawnCache); }

// Two functions, so that the report's copy does not weigh on the quiet one's registers;
// the quiet one gets the cache entry as an argument and reads it in place.
[[gnu::noinline]] static int EvaluateQuiet(Position& pos, const PawnFacts& pf) {
    return EvaluateWith(pos, pf, 0);
}
[[gnu::noinline]] static int EvaluateReport(Position& pos) {
    PawnFacts pf; // worked out afresh
    ScanFiles(pos, pf);
    return EvaluateWith(pos, pf, 1);
}

int Evaluate(Position& pos, int report) {
    return report ? EvaluateReport(pos) : EvaluateQuiet(pos, ProbePawnFacts(pos));
}
