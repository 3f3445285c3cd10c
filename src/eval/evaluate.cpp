// The static evaluation: material, file scan, king safety, pawn structure and the
// piece terms, each booked into a per-colour position score. With the report flag
// every term also prints its row; the search's copy is compiled without that code.
#include <bit>
#include <initializer_list>

#include "board/tables.h"
#include "eval/eval.h"

namespace {

// Scratch values of one evaluation, [colour] and where stated [wing].
struct Scratch {
    int32_t positionScore[2];
    int32_t filePawnCount[2][8];
    int32_t multiPawnScore[2];
    int32_t openLines[2];
    int32_t halfOpenLines[2][2];
    int32_t sidePawnPoints[2][2];
    bool shelterWeak[2][2];
    int32_t kingDanger[2][2];
    uint32_t passedFiles[2]; // bit f: a passed pawn stands on file f
};

constexpr Bitboard Bit(int s) { return Bitboard{1} << s; }
constexpr Bitboard FileBits(int f) { return Bitboard{0x0101010101010101} << f; }
constexpr Bitboard RankBits(int r) { return Bitboard{0xFF} << (8 * r); }
constexpr Bitboard NeighbourFiles(int f) {
    return (f > 0 ? FileBits(f - 1) : 0) | (f < 7 ? FileBits(f + 1) : 0);
}

constexpr int NoWing = -1;
constexpr int wingOfFile[8] = {QueenSide, QueenSide, QueenSide, NoWing,
                               NoWing,    KingSide,  KingSide,  KingSide};
// The two outer files of each wing: their cover decides whether a refuge is intact.
constexpr bool outerFile[8] = {true, true, false, false, false, false, true, true};

inline int32_t Row(int row, int i) { return EngineSettings[row + i]; }
// The rows could in principle push a wing past the curve's end.
inline int32_t Curve(int points) {
    return kingDangerCurve[points < 0 ? 0 : points > 100 ? 100 : points];
}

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

void ScanFiles(const Position& pos, Scratch& sc) {
    for (int f = 0; f < 8; ++f) {
        const int wing = wingOfFile[f];
        const Bitboard pawns[2] = {pos.pawnBits[Black] & FileBits(f),
                                   pos.pawnBits[White] & FileBits(f)};
        if (!(pawns[Black] | pawns[White])) {
            if (wing != NoWing) {
                sc.openLines[wing] += 1;
                if (outerFile[f]) sc.shelterWeak[Black][wing] = sc.shelterWeak[White][wing] = true;
            }
            continue;
        }
        for (int c : {White, Black}) {
            const int n = std::popcount(pawns[c]);
            sc.filePawnCount[c][f] = n;
            if (n == 0) {
                if (wing != NoWing) {
                    sc.halfOpenLines[c][wing] += 1;
                    if (outerFile[f]) sc.shelterWeak[c][wing] = true;
                }
                continue;
            }
            if (n >= 2) sc.multiPawnScore[c] -= 10 * n;
            if (wing != NoWing && !(pawns[c] & Bit(SquareOf(c, f, 1)))) {
                sc.sidePawnPoints[c][wing] += (pawns[c] & Bit(SquareOf(c, f, 2))) ? 1 : 2;
                if (outerFile[f]) sc.shelterWeak[c][wing] = true;
            }
        }
    }
}

[[gnu::always_inline]] inline void KingSafety(const Position& pos, Scratch& sc, int c, int report) {
    const int e = c ^ 1;
    int32_t& score = sc.positionScore[c];
    if (report) PrintEvalHeader(c == White ? "P_WHITE KING" : "P_BLACK KING");

    for (int wing : {QueenSide, KingSide}) {
        const int32_t open = Row(RowOpenLineDanger, sc.openLines[wing]);
        const int32_t halfOpen = Row(RowHalfOpenLineDanger, sc.halfOpenLines[c][wing]);
        const int32_t side = Row(RowSidePawnDanger, sc.sidePawnPoints[c][wing]);
        sc.kingDanger[c][wing] = open + halfOpen + side;
        if (report) {
            if (open) PrintEvalDanger("open line(s)", wing, c, open);
            if (halfOpen) PrintEvalDanger("half-open line(s)", wing, c, halfOpen);
            if (side) PrintEvalDanger("advanced sidepawns", wing, c, side);
        }
    }

    const int king = pos.kingSquare[c];
    const int kingFile = Line(king);
    const int kingWing = kingFile >= 4 ? KingSide : QueenSide;
    int32_t& danger = sc.kingDanger[c][kingWing];
    if (!sc.shelterWeak[c][kingWing] && (kingFile <= 1 || kingFile >= 6)) {
        danger -= 5;
        if (report) PrintEvalDanger("intact refuge", kingWing, c, -5);
    }
    if (danger < 0) danger = 0;

    const FianchettoHole& hole = fianchettoHole[c][kingWing];
    if (!(pos.pawnBits[c] & Bit(hole.ownPawn)) &&
        ((pos.pawnBits[e] | pos.bishopBits[e]) & Bit(hole.enemyPiece)) && pos.queenBits[e]) {
        danger += 5;
        if (report) PrintEvalDanger("anti fianchetto mate threat", kingWing, c, 5);
    }
    if (kingWing == KingSide && pos.rookBits[e] && pos.queenBits[e] &&
        !((pos.pawnBits[White] | pos.pawnBits[Black]) & FileBits(7))) {
        sc.kingDanger[c][KingSide] += 50;
        if (report) PrintEvalDanger("trojan horse mate threat", KingSide, c, 50);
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
        const int32_t k = (-Curve(sc.kingDanger[c][KingSide])) >> 1;
        score += k;
        if (report && k) PrintEvalScore("total kingside danger (50%)", -1, c, k);
        const int32_t q = (-Curve(sc.kingDanger[c][QueenSide])) >> 1;
        score += q;
        last = q;
        if (report && q) PrintEvalScore("total queenside danger (50%)", -1, c, q);
        if (king == SquareOf(c, 4, 0) &&
            !((pos.pawnBits[White] | pos.pawnBits[Black]) & FileBits(4))) {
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
}

[[gnu::always_inline]] inline void PawnStructure(const Position& pos, Scratch& sc, int c,
                                                 int report) {
    const int e = c ^ 1;
    int32_t& score = sc.positionScore[c];
    if (report) PrintEvalHeader(c == White ? "P_WHITE PAWNS" : "P_BLACK PAWNS");

    score += sc.multiPawnScore[c];
    if (report && sc.multiPawnScore[c])
        PrintEvalScore("multi-pawn(s)", -1, c, sc.multiPawnScore[c]);

    const Bitboard own = pos.pawnBits[c];
    const Bitboard enemy = pos.pawnBits[e];
    const int king = pos.kingSquare[c];
    int32_t tableSum = 0;
    for (Bitboard b = own; b; b &= b - 1) {
        const int s = std::countr_zero(b);
        const int f = Line(s);
        const int rr = RelativeRank(c, s);
        tableSum += pawnTable[c][s];

        if (!(own & NeighbourFiles(f))) {
            score -= 20;
            if (report) PrintEvalScore("isolated pawn", s, c, -20);
        }

        const bool passed = !(enemy & aheadMask[c][rr] & (NeighbourFiles(f) | FileBits(f)));
        if (passed) {
            sc.passedFiles[c] |= 1u << f;
            const int32_t bonus = Row(RowPassedPawnBonus, rr);
            score += bonus;
            if (report && bonus) PrintEvalScore("passed pawn", s, c, bonus);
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

        if (own & pawnAttacks[s][e]) {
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

        const Bitboard beside = (f > 0 ? Bit(s - 1) : 0) | (f < 7 ? Bit(s + 1) : 0);
        if (own & beside) {
            const int32_t v = Row(RowTwinPawnBonus, rr);
            score += v;
            if (report && v) PrintEvalScore("twin pawn", s, c, v);
        }
    }
    score += tableSum;
    if (report && tableSum) PrintEvalScore("PAWN positional table sum", -1, c, tableSum);
}

[[gnu::always_inline]] inline void Knights(const Position& pos, Scratch& sc, int c, int report) {
    const int e = c ^ 1;
    int32_t tableSum = 0;
    for (Bitboard b = pos.knightBits[c]; b; b &= b - 1) {
        const int s = std::countr_zero(b);
        tableSum += knightTable[c][s];
        if (!(pos.pawnBits[e] & pawnAttacks[s][c])) {
            const int support = std::popcount(pos.pawnBits[c] & pawnAttacks[s][e]);
            const int32_t v = outpostTable[c][s] * support;
            sc.positionScore[c] += v;
            if (report && v) PrintEvalScore("knight outpost", s, c, v);
        }
    }
    sc.positionScore[c] += tableSum;
    if (report && tableSum) PrintEvalScore("KNIGHT positional table sum", -1, c, tableSum);
}

[[gnu::always_inline]] inline void Bishops(const Position& pos, Scratch& sc, int c, int report) {
    const int e = c ^ 1;
    int32_t& score = sc.positionScore[c];
    int32_t tableSum = 0;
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
        for (const Cage& cage : cages[c]) {
            if (s == cage.bishop && (pos.pawnBits[c] & cage.pawns) == cage.pawns &&
                !(pos.pawnBits[c] & Bit(cage.emptySquare))) {
                score -= 12;
                if (report) PrintEvalScore("bishop caged on baseline", s, c, -12);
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
}

// A piece on its seventh rank counts when the enemy king is held on its back rank or
// enemy pawns stand on that rank to be eaten.
inline bool SeventhRankHolds(const Position& pos, int c, int s) {
    const int e = c ^ 1;
    return Rank(pos.kingSquare[e]) == BackRank(e) || (pos.pawnBits[e] & RankBits(Rank(s)));
}

[[gnu::always_inline]] inline void Rooks(const Position& pos, Scratch& sc, int c, int report) {
    const int e = c ^ 1;
    int32_t& score = sc.positionScore[c];
    int32_t tableSum = 0;
    for (Bitboard b = pos.rookBits[c]; b; b &= b - 1) {
        const int s = std::countr_zero(b);
        const int f = Line(s);
        tableSum += rookTable[c][s];

        if (sc.filePawnCount[c][f] == 0) {
            if (sc.filePawnCount[e][f] == 0) {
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

        if (sc.passedFiles[c] & (1u << f)) {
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
}

[[gnu::always_inline]] inline void Queens(const Position& pos, Scratch& sc, int c, int report) {
    int32_t& score = sc.positionScore[c];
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
}

// Every section is inlined into both calls below, so the quiet copy has no report code
// at all.
[[gnu::always_inline]] inline int EvaluateWith(Position& pos, int report) {
    Scratch sc{};
    pos.gamePhase = GamePhase(pos);

    if (report) {
        PrintEvalHeader("MATERIAL");
        PrintEvalScore("total white material", -1, White, pos.material[White]);
        PrintEvalScore("total black material", -1, Black, pos.material[Black]);
    }
    const int32_t materialBalance = pos.material[White] - pos.material[Black];

    ScanFiles(pos, sc);
    KingSafety(pos, sc, White, report);
    KingSafety(pos, sc, Black, report);
    PawnStructure(pos, sc, White, report);
    PawnStructure(pos, sc, Black, report);

    if (report) PrintEvalHeader("KNIGHTS");
    Knights(pos, sc, White, report);
    Knights(pos, sc, Black, report);
    if (report) PrintEvalHeader("BISHOPS");
    Bishops(pos, sc, White, report);
    Bishops(pos, sc, Black, report);
    if (report) PrintEvalHeader("ROOKS");
    Rooks(pos, sc, White, report);
    Rooks(pos, sc, Black, report);
    if (report) PrintEvalHeader("QUEENS");
    Queens(pos, sc, White, report);
    Queens(pos, sc, Black, report);

    const int32_t positionBalance = sc.positionScore[White] - sc.positionScore[Black];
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

int Evaluate(Position& pos, int report) {
    return report ? EvaluateWith(pos, 1) : EvaluateWith(pos, 0);
}
