// The selective search. Unlike the full-width search, a node here is entered with its
// own side already switched in: the parent makes the move, tests its legality, passes it
// and raises searchPly before the call.
#include "search/selective.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "board/makemove.h"
#include "board/tables.h"
#include "eval/eval.h"
#include "eval/network.h"
#include "movegen/generate.h"
#include "movegen/order.h"
#include "search/hash.h"
#include "search/search.h"
#include "search/strength.h"
#include "search/threads.h"

int selectiveSearch = 0;

// The search whose entries the table holds: 0 full width, 1 selective.
static int tableSearch = 0;

void MatchTableToSearch() {
    if (tableSearch == selectiveSearch) return;
    ClearHash();
    tableSearch = selectiveSearch;
}

namespace selective {
namespace {

constexpr int Infinity = MateScore;
// Scores beyond this are mate distances.
constexpr int MateBound = MateScore - MaxPly;
// A node this close to the end of the per-ply arrays is scored statically.
constexpr int LastPly = MaxPly - 2;
constexpr int MaxDepth = MaxPly - 8;

constexpr int exchangeValue[8] = {0, 100, 300, 300, 500, 900, 20000, 0};

// Pruning and reduction constants.
constexpr int AspirationWidth = 18;
constexpr int RazorBase = 400;
constexpr int RazorMargin = 150;
constexpr int ReverseFutilityMargin = 85;
constexpr int FutilityBase = 90;
constexpr int FutilityMargin = 85;
constexpr int DeltaMargin = 180;
constexpr int NullVerifyDepth = 10;
constexpr int HistoryMax = 16384;

// Move ordering keys: the hash move, winning captures, killers and the counter-move, then
// quiet moves by history, then losing captures.
constexpr int KeyHashMove = 1 << 30;
constexpr int KeyGoodCapture = 1 << 28;
constexpr int KeyKiller = 1 << 27;
constexpr int KeyBadCapture = -(1 << 28);

// ---------------------------------------------------------------------------------------
// Late-move reductions: about ln(depth) * ln(move number) / 2, in whole plies.

constexpr double Ln(double x) {
    // ln x = k ln 2 + ln m with m in [1, 2), the rest by the atanh series.
    int k = 0;
    while (x >= 2.0) {
        x /= 2.0;
        ++k;
    }
    const double y = (x - 1.0) / (x + 1.0), y2 = y * y;
    double term = y, sum = 0.0;
    for (int n = 1; n < 40; n += 2) {
        sum += term / n;
        term *= y2;
    }
    return k * 0.6931471805599453 + 2.0 * sum;
}

struct ReductionTable {
    int8_t plies[64][64];
};
constexpr ReductionTable MakeReductions() {
    ReductionTable t{};
    for (int d = 1; d < 64; ++d)
        for (int n = 1; n < 64; ++n) t.plies[d][n] = int8_t(0.5 + Ln(d) * Ln(n) / 2.1);
    return t;
}
constexpr ReductionTable reductions = MakeReductions();

// Quiet moves searched at a shallow depth before the rest are pruned, [improving][depth].
constexpr int lateMoveCount[2][6] = {{0, 3, 5, 8, 12, 18}, {0, 5, 8, 13, 20, 29}};

// ---------------------------------------------------------------------------------------
// Per-search state: one of these per searching thread.

struct Worker {
    Move killers[MaxPly + 1][2];
    Move counterMoves[2][8][64]; // [side][piece][to] of the opponent's last move
    int history[2][64][64];      // [side][from][to] of quiet moves
    Move played[MaxPly + 1];     // move made at each ply, 0 for a null move
    int staticEval[MaxPly + 1];
    uint64_t pathKeys[MaxPly + 1]; // key of the node at each ply
    bool irreversible[MaxPly + 1]; // the move into that ply cannot be repeated past
    int nullMinPly;                // null moves are off below this ply (verification)
    int rootDepth;                 // checks are extended only up to twice this ply
    Move pv[MaxPly + 1][MaxPly + 1];
    int pvLength[MaxPly + 1];
    // The line of the best root move of the running depth, moves from entry 1.
    Move rootPv[MaxPly + 1];
    int rootPvLength;
    // Root moves with the score of their last search, best first.
    Move rootMoves[MaxMoves];
    int rootScores[MaxMoves];
    int rootCount;
    int rootGamePly, rootIrreversible;
};

// One per searching thread; the main thread's is the first.
constexpr int MaxWorkers = MaxThreads;
Worker workers[MaxWorkers];

constexpr int NoEval = -Infinity - 1;

inline bool IsCapture(Move m) { return MoveCaptured(m) || MoveKindOf(m) == MoveEnPassant; }
inline bool IsQuiet(Move m) { return !IsCapture(m) && MoveKindOf(m) != MovePromotion; }
inline int Victim(Move m) { return MoveKindOf(m) == MoveEnPassant ? Pawn : MoveCaptured(m); }
inline int Max(int a, int b) { return a > b ? a : b; }
inline int Min(int a, int b) { return a < b ? a : b; }

inline bool CountSelectiveNode(Position& pos) {
    CountNode(pos);
    if (searchMode == SearchNodes && pos.nodeCount >= searchLimit) searchRunning = 0;
    return searchRunning != 0;
}

inline bool InCheck(const Position& pos) { return IsAttacked(pos, pos.kingSquare[pos.sideToMove]); }

inline bool HasPieces(const Position& pos, int side) {
    return pos.material[side] > pieceValue[Pawn] * pos.pawnCount[side];
}

// Draws by rule: too little material, the fifty-move counter, or a repetition since the
// last irreversible move. A position that first stood after the root repeats to a draw
// at once; one from the root or the game before it only when it stood there twice, as
// the opponent need not repeat it.
bool IsRuleDraw(const Worker& w, const Position& pos, int ply) {
    if (pos.pawnCount[White] == 0 && pos.pawnCount[Black] == 0 && pos.material[White] <= 300 &&
        pos.material[Black] <= 300)
        return true;
    if (pos.halfmoveClock >= 100) return true;
    const uint64_t key = pos.hashKey;
    int q = ply;
    while (q > 1) {
        if (w.irreversible[q]) return false;
        --q;
        if (((ply - q) & 1) == 0 && w.pathKeys[q] == key) {
            if (q > 1) return true;
            break;
        }
    }
    // The game stores each position's key before the side to move is passed.
    const uint64_t stored = key ^ sideKey;
    int seen = q == 1 && ((ply - 1) & 1) == 0 && w.pathKeys[1] == key;
    const int first = w.rootIrreversible > 1 ? w.rootIrreversible : 1;
    for (int i = w.rootGamePly - 2 + ((ply - 1) & 1); i >= first; i -= 2)
        if (pos.keyHistory[i] == stored && ++seen >= 2) return true;
    return false;
}

// Every piece of either colour that attacks square s through the occupancy occ.
Bitboard AttackersTo(const Position& pos, int s, Bitboard occ) {
    const Bitboard diagonal = BishopAttacksOf(occ, s), straight = RookAttacksOf(occ, s);
    Bitboard set = 0;
    for (int c = Black; c <= White; ++c) {
        set |= pawnAttacks[s][c ^ 1] & pos.pawnBits[c];
        set |= knightAttacks[s] & pos.knightBits[c];
        set |= diagonal & (pos.bishopBits[c] | pos.queenBits[c]);
        set |= straight & (pos.rookBits[c] | pos.queenBits[c]);
        set |= kingAttacks[s] & bitMask[pos.kingSquare[c]];
    }
    return set & occ;
}

} // namespace
} // namespace selective

// The definitions of selective.h below use the file's own names.
using namespace selective;

int StaticExchange(const Position& pos, Move m) {
    const int from = MoveFrom(m), to = MoveTo(m), us = pos.sideToMove;
    int gain[40];
    int d = 0;
    int attacker = MovePiece(m);
    gain[0] = exchangeValue[Victim(m)];
    if (MoveKindOf(m) == MovePromotion) {
        attacker = MovePromotionCode(m) + 2;
        gain[0] += exchangeValue[attacker] - exchangeValue[Pawn];
    }
    Bitboard occ = pos.occupiedBits ^ bitMask[from];
    if (MoveKindOf(m) == MoveEnPassant) occ ^= bitMask[us == White ? to - 8 : to + 8];
    Bitboard attackers = AttackersTo(pos, to, occ);
    const Bitboard diagonal =
        pos.bishopBits[0] | pos.bishopBits[1] | pos.queenBits[0] | pos.queenBits[1];
    const Bitboard straight =
        pos.rookBits[0] | pos.rookBits[1] | pos.queenBits[0] | pos.queenBits[1];
    int side = us ^ 1;
    while (d < 38) {
        ++d;
        gain[d] = exchangeValue[attacker] - gain[d - 1];
        if (Max(-gain[d - 1], gain[d]) < 0) break;
        const Bitboard mine = attackers & pos.colourBits[side];
        if (!mine) break;
        // The least valuable attacker; a king may only take an undefended piece.
        int square = -1;
        for (int type = Pawn; type < King && square < 0; ++type) {
            if (const Bitboard of = mine & (pos.*typeSet[type])[side]) {
                square = FirstBit(of);
                attacker = type;
            }
        }
        if (square < 0 && (mine & bitMask[pos.kingSquare[side]]) &&
            !(attackers & pos.colourBits[side ^ 1])) {
            square = pos.kingSquare[side];
            attacker = King;
        }
        if (square < 0) break;
        occ ^= bitMask[square];
        attackers |= (BishopAttacksOf(occ, to) & diagonal) | (RookAttacksOf(occ, to) & straight);
        attackers &= occ;
        side ^= 1;
    }
    while (--d) gain[d - 1] = -Max(-gain[d - 1], gain[d]);
    return gain[0];
}

int GivesCheck(const Position& pos, Move m) {
    const int us = pos.sideToMove, from = MoveFrom(m), to = MoveTo(m), kind = MoveKindOf(m);
    const int king = pos.kingSquare[us ^ 1];
    const Bitboard kingBit = bitMask[king];
    Bitboard occ = (pos.occupiedBits ^ bitMask[from]) | bitMask[to];
    if (kind == MoveEnPassant) occ ^= bitMask[us == White ? to - 8 : to + 8];
    if (kind == MoveCastle) {
        const CastlingWing& wing =
            pos.castling.wing[us][CastlingWingOf(to) == SmallWing ? SmallWing : GreatWing];
        const int rookTo = wing.rookTo;
        // In Chess960 the king may land where its rook stood.
        occ = (occ & ~bitMask[wing.rookFrom]) | bitMask[to] | bitMask[rookTo];
        if (RookAttacksOf(occ, rookTo) & kingBit) return 1;
    }
    const int placed = kind == MovePromotion ? MovePromotionCode(m) + 2 : MovePiece(m);
    switch (placed) {
    case Pawn:
        if (pawnAttacks[to][us] & kingBit) return 1;
        break;
    case Knight:
        if (knightAttacks[to] & kingBit) return 1;
        break;
    case Bishop:
        if (BishopAttacksOf(occ, to) & kingBit) return 1;
        break;
    case Rook:
        if (RookAttacksOf(occ, to) & kingBit) return 1;
        break;
    case Queen:
        if ((BishopAttacksOf(occ, to) | RookAttacksOf(occ, to)) & kingBit) return 1;
        break;
    default:
        break;
    }
    // A line to the king that the move opens.
    const Bitboard stay = ~bitMask[from];
    const Bitboard diagonal = (pos.bishopBits[us] | pos.queenBits[us]) & stay;
    const Bitboard straight = (pos.rookBits[us] | pos.queenBits[us]) & stay;
    return (BishopAttacksOf(occ, king) & diagonal) || (RookAttacksOf(occ, king) & straight) ? 1 : 0;
}

namespace selective {
namespace {

// ---------------------------------------------------------------------------------------
// Move ordering

void ScoreMoves(const Worker& w, const Position& pos, const Move* moves, int* keys, int count,
                Move hashMove, int ply) {
    const int us = pos.sideToMove;
    const Move previous = w.played[ply - 1];
    const Move counter = previous ? w.counterMoves[us][MovePiece(previous)][MoveTo(previous)] : 0;
    for (int i = 0; i < count; ++i) {
        const Move m = moves[i];
        int key;
        if (m == hashMove) {
            key = KeyHashMove;
        } else if (!IsQuiet(m)) {
            const bool underPromotion =
                MoveKindOf(m) == MovePromotion && MovePromotionCode(m) != Queen - 2;
            const int order = exchangeValue[Victim(m)] * 8 - MovePiece(m) +
                              (MoveKindOf(m) == MovePromotion ? 8 * MovePromotionCode(m) : 0);
            const bool good =
                !underPromotion && (exchangeValue[Victim(m)] >= exchangeValue[MovePiece(m)] ||
                                    StaticExchange(pos, m) >= 0);
            key = (good ? KeyGoodCapture : KeyBadCapture) + order;
        } else if (m == w.killers[ply][0]) {
            key = KeyKiller + 2;
        } else if (m == w.killers[ply][1]) {
            key = KeyKiller + 1;
        } else if (m == counter) {
            key = KeyKiller;
        } else {
            key = w.history[us][MoveFrom(m)][MoveTo(m)];
        }
        keys[i] = key;
    }
}

// Brings the best remaining move to index i.
inline void PickMove(Move* moves, int* keys, int i, int count) {
    int best = i;
    for (int j = i + 1; j < count; ++j)
        if (keys[j] > keys[best]) best = j;
    if (best != i) {
        const Move m = moves[i];
        moves[i] = moves[best];
        moves[best] = m;
        const int k = keys[i];
        keys[i] = keys[best];
        keys[best] = k;
    }
}

inline void UpdateHistory(int& entry, int bonus) {
    entry += bonus - entry * (bonus < 0 ? -bonus : bonus) / HistoryMax;
}

// A quiet move that refuted the node: killer, counter-move and history learn from it,
// and the quiet moves tried before it are marked down.
void RewardQuiet(Worker& w, const Position& pos, Move m, int depth, int ply, const Move* tried,
                 int triedCount) {
    const int us = pos.sideToMove;
    if (w.killers[ply][0] != m) {
        w.killers[ply][1] = w.killers[ply][0];
        w.killers[ply][0] = m;
    }
    const Move previous = w.played[ply - 1];
    if (previous) w.counterMoves[us][MovePiece(previous)][MoveTo(previous)] = m;
    const int bonus = Min(depth * depth + depth, 1200);
    UpdateHistory(w.history[us][MoveFrom(m)][MoveTo(m)], bonus);
    for (int i = 0; i < triedCount; ++i)
        if (tried[i] != m)
            UpdateHistory(w.history[us][MoveFrom(tried[i])][MoveTo(tried[i])], -bonus);
}

void UpdatePv(Worker& w, int ply, Move m) {
    w.pv[ply][ply] = m;
    for (int k = ply + 1; k < w.pvLength[ply + 1]; ++k) w.pv[ply][k] = w.pv[ply + 1][k];
    w.pvLength[ply] = w.pvLength[ply + 1] > ply + 1 ? w.pvLength[ply + 1] : ply + 1;
}

// Makes m, tests it, and passes the move: 0 (the move taken back) when it leaves the
// mover's king attacked.
inline bool EnterMove(Worker& w, Position& pos, Move m, UndoRecord& undo) {
    const int ply = pos.searchPly;
    DoMove(pos, m, undo);
    if (!MadeMoveIsLegal(pos, m)) {
        UndoMove(pos, undo);
        return false;
    }
    SwitchSides(pos);
    w.played[ply] = m;
    pos.searchPly = ply + 1;
    w.pathKeys[ply + 1] = pos.hashKey;
    w.irreversible[ply + 1] = IsCapture(m) || MovePiece(m) == Pawn;
    return true;
}

inline void LeaveMove(Position& pos, const UndoRecord& undo) {
    pos.searchPly -= 1;
    SwitchSides(pos);
    UndoMove(pos, undo);
}

int Quiesce(Worker& w, Position& pos, int alpha, int beta);
int Search(Worker& w, Position& pos, int alpha, int beta, int depth, bool cutNode);

// Captures and promotions (every move when in check) until the position is quiet.
int Quiesce(Worker& w, Position& pos, int alpha, int beta) {
    const int ply = pos.searchPly;
    w.pvLength[ply] = ply;
    if (!CountSelectiveNode(pos)) return 0;
    if (pos.pawnCount[White] == 0 && pos.pawnCount[Black] == 0 && pos.material[White] <= 300 &&
        pos.material[Black] <= 300)
        return 0;
    const bool inCheck = InCheck(pos);
    if (ply >= LastPly) return inCheck ? 0 : -StaticEvaluate(pos);
    const bool pvNode = beta - alpha > 1;

    int tableScore, tableDepth, tableBound;
    Move hashMove = 0;
    if (ProbeSelective(pos, ply, tableScore, tableDepth, tableBound, hashMove) && !pvNode) {
        if (tableBound == BoundExact || (tableBound == BoundLower && tableScore >= beta) ||
            (tableBound == BoundUpper && tableScore <= alpha))
            return tableScore;
    }

    int best = ply - MateScore, standPat = 0;
    const int alphaIn = alpha;
    Move moves[MaxMoves];
    int keys[MaxMoves];
    int count;
    if (inCheck) {
        count = GenerateN(pos, moves, GenerateAP(pos, moves, 0));
    } else {
        standPat = -StaticEvaluate(pos);
        if (standPat >= beta) return standPat;
        if (standPat > alpha) alpha = standPat;
        best = standPat;
        count = GenerateAP(pos, moves, 0);
    }
    ScoreMoves(w, pos, moves, keys, count, hashMove, ply);

    Move bestMove = 0;
    int legal = 0;
    for (int i = 0; i < count; ++i) {
        PickMove(moves, keys, i, count);
        const Move m = moves[i];
        if (MoveKindOf(m) == MoveKingCapture) return MateScore - ply;
        if (!inCheck) {
            // Hopeless captures: even winning the piece leaves the score below alpha.
            if (MoveKindOf(m) != MovePromotion &&
                standPat + exchangeValue[Victim(m)] + DeltaMargin <= alpha)
                continue;
            if (keys[i] < 0) continue; // loses material
        }
        UndoRecord undo;
        if (!EnterMove(w, pos, m, undo)) continue;
        ++legal;
        const int score = -Quiesce(w, pos, -beta, -alpha);
        LeaveMove(pos, undo);
        if (!searchRunning) return 0;
        if (score > best) {
            best = score;
            if (score > alpha) {
                bestMove = m;
                if (pvNode) UpdatePv(w, ply, m);
                if (score >= beta) break;
                alpha = score;
            }
        }
    }
    if (inCheck && legal == 0) return ply - MateScore;
    const int bound = best >= beta ? BoundLower : best > alphaIn ? BoundExact : BoundUpper;
    StoreSelective(pos, ply, best, 0, bound, bestMove);
    return best;
}

// A pass: the other side moves, any en passant chance is gone.
struct NullUndo {
    int8_t epSquare;
};

void MakeNullMove(Worker& w, Position& pos, NullUndo& undo) {
    const int ply = pos.searchPly;
    undo.epSquare = pos.epSquare;
    if (pos.epSquare) pos.hashKey ^= epKeys[pos.epSquare];
    pos.epSquare = 0;
    SwitchSides(pos);
    w.played[ply] = 0;
    pos.searchPly = ply + 1;
    w.pathKeys[ply + 1] = pos.hashKey;
    w.irreversible[ply + 1] = true;
}

void UnmakeNullMove(Position& pos, const NullUndo& undo) {
    pos.searchPly -= 1;
    SwitchSides(pos);
    pos.epSquare = undo.epSquare;
    if (pos.epSquare) pos.hashKey ^= epKeys[pos.epSquare];
}

int Search(Worker& w, Position& pos, int alpha, int beta, int depth, bool cutNode) {
    const int ply = pos.searchPly;
    if (depth <= 0) return Quiesce(w, pos, alpha, beta);
    w.pvLength[ply] = ply;
    if (!CountSelectiveNode(pos)) return 0;
    if (IsRuleDraw(w, pos, ply)) return 0;
    const bool inCheck = InCheck(pos);
    if (ply >= LastPly) return inCheck ? 0 : -StaticEvaluate(pos);
    const bool pvNode = beta - alpha > 1;

    // No line from here can be better than a mate next move, or worse than mated now.
    alpha = Max(alpha, ply - MateScore);
    beta = Min(beta, MateScore - ply - 1);
    if (alpha >= beta) return alpha;

    int tableScore = 0, tableDepth = 0, tableBound = BoundNone;
    Move hashMove = 0;
    const bool found = ProbeSelective(pos, ply, tableScore, tableDepth, tableBound, hashMove);
    if (found && !pvNode && tableDepth >= depth &&
        (tableBound == BoundExact || (tableBound == BoundLower && tableScore >= beta) ||
         (tableBound == BoundUpper && tableScore <= alpha)))
        return tableScore;

    const int us = pos.sideToMove;
    int eval = NoEval;
    if (!inCheck) {
        eval = -StaticEvaluate(pos);
        w.staticEval[ply] = eval;
        // A table bound on the right side is a better guess than the static score.
        if (found && (tableBound == BoundExact || (tableBound == BoundLower && tableScore > eval) ||
                      (tableBound == BoundUpper && tableScore < eval)))
            eval = tableScore;
    } else {
        w.staticEval[ply] = NoEval;
    }
    const bool improving = !inCheck && ply > 2 && w.staticEval[ply - 2] != NoEval &&
                           w.staticEval[ply] > w.staticEval[ply - 2];
    w.killers[ply + 1][0] = w.killers[ply + 1][1] = 0;

    if (!pvNode && !inCheck) {
        // Razoring: far below alpha near the leaves, only captures can help.
        if (depth <= 3 && eval + RazorBase + RazorMargin * depth <= alpha) {
            const int score = Quiesce(w, pos, alpha, alpha + 1);
            if (score <= alpha) return score;
        }
        // Reverse futility: far above beta near the leaves.
        if (depth <= 7 && eval - ReverseFutilityMargin * (depth - improving) >= beta &&
            eval < MateBound)
            return eval;
        // Null move: if passing still reaches beta, a real move would too. Not in pawn
        // endings, where passing can be the only thing that does not lose.
        if (depth >= 2 && eval >= beta && w.played[ply - 1] && ply >= w.nullMinPly &&
            HasPieces(pos, us) && beta > -MateBound) {
            const int reduction = 3 + depth / 4 + Min((eval - beta) / 200, 3);
            NullUndo undo;
            MakeNullMove(w, pos, undo);
            int score = -Search(w, pos, -beta, -beta + 1, depth - 1 - reduction, !cutNode);
            UnmakeNullMove(pos, undo);
            if (!searchRunning) return 0;
            if (score >= beta) {
                if (score >= MateBound) score = beta;
                if (depth < NullVerifyDepth) return score;
                // Deep enough to be worth a verification without passing.
                w.nullMinPly = ply + 3 * (depth - reduction) / 4;
                const int verified = Search(w, pos, beta - 1, beta, depth - reduction, false);
                w.nullMinPly = 0;
                if (!searchRunning) return 0;
                if (verified >= beta) return score;
            }
        }
    }
    // Without a hash move a node expected to matter is searched a ply shallower first.
    if (depth >= 4 && !hashMove && (pvNode || cutNode)) depth -= 1;

    Move moves[MaxMoves];
    int keys[MaxMoves];
    const int count = GenerateN(pos, moves, GenerateAP(pos, moves, 0));
    ScoreMoves(w, pos, moves, keys, count, hashMove, ply);

    Move tried[64];
    int triedCount = 0, legal = 0, best = -Infinity;
    Move bestMove = 0;
    const int alphaIn = alpha;
    bool skipQuiets = false;
    for (int i = 0; i < count; ++i) {
        PickMove(moves, keys, i, count);
        const Move m = moves[i];
        if (MoveKindOf(m) == MoveKingCapture) return MateScore - ply;
        const bool quiet = IsQuiet(m);
        const bool givesCheck = GivesCheck(pos, m);
        if (quiet && skipQuiets && !givesCheck) continue;
        if (!pvNode && !inCheck && legal > 0 && best > -MateBound && !givesCheck) {
            if (quiet && depth <= 5 && triedCount >= lateMoveCount[improving][depth]) {
                skipQuiets = true;
                continue;
            }
            // Futility: a quiet move cannot lift a node far below alpha near the leaves.
            if (quiet && depth <= 6 && eval + FutilityBase + FutilityMargin * depth <= alpha) {
                if (triedCount < 64) tried[triedCount++] = m;
                continue;
            }
            if (!quiet && keys[i] < 0 && depth <= 4 && StaticExchange(pos, m) < -120 * depth)
                continue;
        }
        UndoRecord undo;
        if (!EnterMove(w, pos, m, undo)) continue;
        ++legal;
        const int newDepth = depth - 1 + (givesCheck && ply < 2 * w.rootDepth ? 1 : 0);
        int score;
        if (legal == 1) {
            score = -Search(w, pos, -beta, -alpha, newDepth, pvNode ? false : !cutNode);
        } else {
            int reduction = 0;
            if (depth >= 3 && quiet && legal > 1 + 2 * pvNode) {
                reduction = reductions.plies[Min(depth, 63)][Min(legal, 63)];
                if (!pvNode) reduction += 1;
                if (cutNode) reduction += 1;
                if (keys[i] >= KeyKiller) reduction -= 2;
                reduction -= w.history[us][MoveFrom(m)][MoveTo(m)] / 5000;
                if (givesCheck || inCheck) reduction -= 1;
                reduction = Max(0, Min(reduction, newDepth - 1));
            }
            score = -Search(w, pos, -alpha - 1, -alpha, newDepth - reduction, true);
            if (score > alpha && reduction > 0)
                score = -Search(w, pos, -alpha - 1, -alpha, newDepth, !cutNode);
            if (score > alpha && score < beta)
                score = -Search(w, pos, -beta, -alpha, newDepth, false);
        }
        LeaveMove(pos, undo);
        if (!searchRunning) return 0;
        if (score > best) {
            best = score;
            if (score > alpha) {
                bestMove = m;
                if (pvNode) UpdatePv(w, ply, m);
                if (score >= beta) {
                    if (quiet) RewardQuiet(w, pos, m, depth, ply, tried, triedCount);
                    break;
                }
                alpha = score;
            }
        }
        if (quiet && triedCount < 64) tried[triedCount++] = m;
    }
    if (legal == 0) return inCheck ? ply - MateScore : 0;
    const int bound = best >= beta ? BoundLower : best > alphaIn ? BoundExact : BoundUpper;
    StoreSelective(pos, ply, best, depth, bound, bestMove);
    return best;
}

// ---------------------------------------------------------------------------------------
// The root and the depth loop

// A line of moves from entry 1 as the reports take it: a mate the side to move gives is
// shown to the end, one entry past its last move standing for the mated reply.
int ReportLength(const Move* line, int length, int score, Move* padded) {
    std::memcpy(padded, line, sizeof(Move) * size_t(length + 1));
    if (score <= MateThreshold || length != 2 * MateMoves(score) - 1) return length;
    padded[length + 1] = 0;
    return length + 1;
}

// The lines of a search for several of them: each root move that enters them keeps its
// line (moves from entry 1), and rankedLines lists them best first.
Move multiLines[MaxMoves][MaxPly + 1];
int multiLength[MaxMoves];
int rankedLines[MaxMoves], rankedCount = 0;
// The ranked lines of the last depth, best first.
Move shownLines[MaxMultiPV][MaxPly + 1];
int shownLength[MaxMultiPV], shownScores[MaxMultiPV], shownCount = 0;

// Ranks root move i with its score and line; returns the score a move must now beat to
// enter the lines (-Infinity while fewer than lines of them are in).
int RankLine(const Worker& w, int i, int lines) {
    for (int k = 1; k < w.pvLength[1]; ++k) multiLines[i][k] = w.pv[1][k];
    multiLength[i] = w.pvLength[1] - 1;
    int j = 0;
    while (j < rankedCount && rankedLines[j] != i) ++j;
    if (j == rankedCount) j = rankedCount < lines ? rankedCount++ : rankedCount - 1;
    for (; j > 0 && w.rootScores[rankedLines[j - 1]] < w.rootScores[i]; --j)
        rankedLines[j] = rankedLines[j - 1];
    rankedLines[j] = i;
    return rankedCount < lines ? -Infinity : w.rootScores[rankedLines[rankedCount - 1]];
}

// Moves the root moves at the given indices, in that order, to the front of the list; the
// others keep their order behind them.
void RootMovesToFront(Worker& w, const int* indices, int count) {
    Move moves[MaxMoves];
    int scores[MaxMoves];
    bool taken[MaxMoves] = {};
    int n = 0;
    for (int k = 0; k < count; ++k) {
        moves[n] = w.rootMoves[indices[k]];
        scores[n++] = w.rootScores[indices[k]];
        taken[indices[k]] = true;
    }
    for (int i = 0; i < w.rootCount; ++i)
        if (!taken[i]) {
            moves[n] = w.rootMoves[i];
            scores[n++] = w.rootScores[i];
        }
    std::memcpy(w.rootMoves, moves, sizeof(Move) * size_t(w.rootCount));
    std::memcpy(w.rootScores, scores, sizeof(int) * size_t(w.rootCount));
}

// Searches every root move; the best one moves to the front. Returns the best score,
// fail-soft. With lines above 1 the lines best first lead instead, their scores exact.
int RootSearch(Worker& w, Position& pos, int alpha, int beta, int depth, int lines) {
    const int ply = 1;
    int best = -Infinity;
    int bestIndex = -1;
    if (lines > 1) rankedCount = 0; // the main thread's alone: helpers search one line
    // The lower edge of each move's window: alpha, or the last of several lines.
    int floor = lines > 1 ? -Infinity : alpha;
    for (int i = 0; i < w.rootCount; ++i) {
        const Move m = w.rootMoves[i];
        const bool givesCheck = GivesCheck(pos, m);
        UndoRecord undo;
        EnterMove(w, pos, m, undo);
        const int newDepth = depth - 1 + (givesCheck ? 1 : 0);
        int score;
        w.pvLength[ply] = ply;
        if (i == 0 || floor == -Infinity) {
            score = -Search(w, pos, -beta, -floor, newDepth, false);
        } else {
            int reduction = 0;
            if (depth >= 3 && i >= 3 && IsQuiet(m) && !givesCheck)
                reduction =
                    Max(0, Min(reductions.plies[Min(depth, 63)][Min(i + 1, 63)] - 1, newDepth - 1));
            score = -Search(w, pos, -floor - 1, -floor, newDepth - reduction, true);
            if (score > floor && reduction > 0)
                score = -Search(w, pos, -floor - 1, -floor, newDepth, false);
            if (score > floor && score < beta)
                score = -Search(w, pos, -beta, -floor, newDepth, false);
        }
        LeaveMove(pos, undo);
        if (!searchRunning) break;
        w.rootScores[i] = score;
        if (score > floor || floor == -Infinity) UpdatePv(w, ply, m);
        if (score > best) {
            best = score;
            if (score > alpha) {
                bestIndex = i;
                pos.bestRootMove = int32_t(m);
                std::memcpy(w.rootPv, w.pv[1], sizeof w.rootPv);
                w.rootPvLength = w.pvLength[1];
                ponderMove = w.rootPvLength > 2 ? w.rootPv[2] : 0;
                Move line[MaxPly + 1];
                const int length = ReportLength(w.rootPv, w.rootPvLength - 1, score, line);
                if (searchReports && searchHooks.rootMove)
                    searchHooks.rootMove(pos, i, depth, score, line, length);
            }
        }
        if (lines > 1) {
            if (score > floor) floor = RankLine(w, i, lines);
        } else if (score > floor) {
            if (score >= beta) break;
            floor = score;
        }
    }
    if (lines > 1 && searchRunning) {
        for (int k = 0; k < rankedCount; ++k) {
            const int i = rankedLines[k];
            std::memcpy(shownLines[k], multiLines[i], sizeof shownLines[k]);
            shownLength[k] = multiLength[i];
            shownScores[k] = w.rootScores[i];
        }
        shownCount = rankedCount;
        RootMovesToFront(w, rankedLines, rankedCount);
    } else if (bestIndex > 0) {
        // The best move leads the next attempt; the others follow in their order.
        RootMovesToFront(w, &bestIndex, 1);
    }
    return best;
}

// The legal root moves into the worker's list, in the generators' order.
void CollectRootMoves(Worker& w, Position& pos) {
    w.rootCount = LegalMoves(pos, w.rootMoves, DropKingCaptures);
    for (int i = 0; i < w.rootCount; ++i) w.rootScores[i] = -Infinity;
    // Only the moves named by searchmoves, unless it names none of them.
    int kept = 0;
    for (int i = 0; i < w.rootCount; ++i)
        for (int j = 0; j < searchMovesCount; ++j)
            if (w.rootMoves[i] == searchMoves[j]) {
                w.rootMoves[kept++] = w.rootMoves[i];
                break;
            }
    if (kept > 0) w.rootCount = kept;
}

void PrepareWorker(Worker& w, const Position& pos) {
    std::memset(w.killers, 0, sizeof w.killers);
    for (auto& side : w.history)
        for (auto& from : side)
            for (int& h : from) h /= 2;
    w.played[0] = 0;
    w.pathKeys[1] = pos.hashKey;
    w.irreversible[1] = false;
    w.staticEval[0] = NoEval;
    w.staticEval[1] = NoEval;
    w.nullMinPly = 0;
    w.rootGamePly = pos.gamePly;
    w.rootIrreversible = pos.lastIrreversible;
}

// Orders the root moves once: a shallow search of each, best first.
void SortRootMoves(Worker& w) { SortByKey(w.rootMoves, w.rootScores, w.rootCount); }

} // namespace
} // namespace selective

void ResetSelective() {
    for (Worker& w : workers) {
        std::memset(w.counterMoves, 0, sizeof w.counterMoves);
        std::memset(w.history, 0, sizeof w.history);
    }
    ResetSelectiveGeneration();
}

namespace selective {
namespace {

// The depth's result for the reports and the caller: the best line into pvMoves, then
// the depth line (a lower bound when it failed high) or, for several lines, each of them.
void ReportResult(const Worker& w, Position& pos, int depth, int score, int beta, int lines) {
    Move line[MaxPly + 1];
    const int length = ReportLength(w.rootPv, w.rootPvLength - 1, score, line);
    for (int k = 1; k <= length && k < MaxPly; ++k) pos.pvMoves[k] = int32_t(line[k]);
    pos.pvLength = length;
    if (!searchReports || !searchHooks.depthDone) return;
    // A limited strength scores more lines than it was asked to report.
    const int reported = strengthReportedLines > 0 ? Min(lines, strengthReportedLines) : lines;
    DepthResult result{depth,        score,  score >= beta ? score : beta,
                       w.rootPv[1],  length, w.rootPvLength - 1,
                       reported > 1, 0,      {}};
    if (result.ranked)
        for (; result.lineCount < rankedCount && result.lineCount < reported; ++result.lineCount) {
            const int k = result.lineCount;
            result.lines[k] = {shownScores[k], shownLines[k], shownLength[k]};
        }
    searchHooks.depthDone(pos, result);
}

// Iterative deepening over the worker's root moves, with aspiration windows; returns the
// score of the last completed depth.
int DepthLoop(Worker& w, Position& pos) {
    // Several lines need exact scores for all of them: no aspiration window then.
    const int lines = multiPV < w.rootCount ? multiPV : w.rootCount;
    int score = 0;
    for (int depth = 1;; ++depth) {
        // The limits are the main thread's: a helper searches until it is stopped.
        if (searchMode == SearchDepth && depth > searchLimit) break;
        if (!searchHelper && searchLimits.depth >= 0 && depth > searchLimits.depth) break;
        if (depth > MaxDepth) {
            if (!searchHelper) searchRunning = 0;
            break;
        }
        if (searchReports && searchHooks.depthStarted) searchHooks.depthStarted(depth);
        w.rootDepth = depth;
        int delta = AspirationWidth;
        int alpha = -Infinity, beta = Infinity;
        if (depth >= 4 && lines <= 1 && score > -MateBound && score < MateBound) {
            alpha = score - delta;
            beta = score + delta;
        }
        int result;
        for (;;) {
            pos.selDepth = 0;
            result = RootSearch(w, pos, alpha, beta, depth, lines);
            if (!searchRunning) break;
            if (result <= alpha) {
                beta = (alpha + beta) / 2;
                alpha = Max(result - delta, -Infinity);
            } else if (result >= beta) {
                ReportResult(w, pos, depth, result, beta, 1);
                beta = Min(result + delta, Infinity);
            } else {
                break;
            }
            delta += delta / 2;
        }
        if (!searchRunning) {
            if (searchReports && searchHooks.stopped) searchHooks.stopped(pos, depth);
            break;
        }
        score = result;
        if (depth == 1 && lines <= 1) SortRootMoves(w);
        ReportResult(w, pos, depth, score, beta, lines);
        if (score >= MateScore - 2) {
            pos.gameState = WhiteMated; // as the console sees it: the engine plays Black
            break;
        }
        if (!searchHelper && LimitReached(score, Move(pos.bestRootMove))) break;
    }
    return score;
}

} // namespace
} // namespace selective

int SelectiveDepthLoop(Position& pos) {
    Worker& w = workers[0];
    BeginSearch(pos);
    NextSelectiveGeneration();
    PrepareWorker(w, pos);
    CollectRootMoves(w, pos);
    if (w.rootCount == 0) {
        pos.bestRootMove = 0;
        if (InCheck(pos)) {
            pos.gameState = BlackMated;
            return 1 - MateScore;
        }
        pos.gameState = DrawStalemate;
        searchRunning = 0;
        return 0;
    }
    pos.bestRootMove = int32_t(w.rootMoves[0]);
    StartHelpers(pos, SelectiveHelper);
    shownCount = 0;
    const int score = DepthLoop(w, pos);
    // A limited strength plays one of the lines of its last completed depth.
    if (strengthReportedLines > 0 && shownCount > 0) {
        const int k = ChooseLine(activeLevel, shownScores, shownCount);
        pos.bestRootMove = int32_t(shownLines[k][1]);
        ponderMove = shownLength[k] >= 2 ? shownLines[k][2] : 0;
    }
    return score;
}

void SelectiveHelper(Position& pos, int index) {
    Worker& w = workers[index];
    pos.searchPly = 1;
    PrepareWorker(w, pos);
    CollectRootMoves(w, pos);
    // Each helper begins its root list at another move after the first, so that the
    // threads part ways below the root.
    if (w.rootCount > 2) {
        int order[MaxMoves];
        int n = 0;
        order[n++] = 0;
        const int start = 1 + index % (w.rootCount - 1);
        for (int k = 0; k < w.rootCount - 1; ++k)
            order[n++] = 1 + (start - 1 + k) % (w.rootCount - 1);
        RootMovesToFront(w, order, n);
    }
    if (w.rootCount > 0) DepthLoop(w, pos);
}
