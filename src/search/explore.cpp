// The search: depth loop, root moves, alpha-beta, quiescence and the draw rules.
//
// Every node is entered with the move that leads to it made but not passed: sideToMove
// still names the side that just moved. A node switches to its own side on entry and
// back before it returns, so its caller can unmake the move at once. lineMoves records
// the move searched at each ply; nothing reads it back.
#include "search/search.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "board/makemove.h"
#include "board/tables.h"
#include "eval/eval.h"
#include "eval/network.h"
#include "movegen/generate.h"
#include "movegen/order.h"
#include "search/hash.h"
#include "search/selective.h"
#include "search/strength.h"
#include "search/threads.h"
#include "search/timeman.h"

std::atomic<int> searchRunning = 0;
thread_local constinit int searchMode = SearchNone;
thread_local constinit int32_t searchLimit = 0;
thread_local constinit int pollCounter = 0;
thread_local constinit int searchReports = 1;
thread_local constinit bool searchHelper = false;
thread_local constinit int rootRotation = 0;
SearchLimits searchLimits;
Move searchMoves[MaxMoves];
int searchMovesCount = 0;
// Helpers search a single line and leave the main thread's reply alone.
thread_local constinit int multiPV = 1;
thread_local constinit Move ponderMove = 0;
SearchHooks searchHooks;
void (*searchNotice)(SearchNotice notice, int64_t a, int64_t b) = nullptr;

static constexpr int Infinity = MateScore;
static constexpr int MateInOne = MateScore - 2; // a mate at the root's child, either way
static constexpr int PawnExtension = 2;
// How many moves ahead of the one being searched the children's entries are fetched.
static constexpr int PrefetchAhead = 2;

// Killers, the opponent's last destination and the hash move outrank captures.
static constexpr int KeyKiller2 = 100;
static constexpr int KeyKiller1 = 200;
static constexpr int KeyRecapture = 250;
static constexpr int KeyHashMove = 300;

// Moves of the current principal variation that may be shown as a UCI line: a mated
// side's table entry names a move that loses its king, and that one is not shown.
static thread_local int pvShownLength = 0;

int MateMoves(int score) {
    // MateScore - 2 is a mate with the side's next move, MateScore - 1 a mated root side.
    if (score > 0) return (MateScore - score + 1) / 2;
    return -((MateScore + score) / 2);
}

int IsDraw(Position& pos, int& score, int record) {
    int code = 0;
    if (pos.pawnCount[White] == 0 && pos.pawnCount[Black] == 0 && pos.material[White] <= 300 &&
        pos.material[Black] <= 300) {
        code = DrawMaterial;
    } else {
        const int last = pos.gamePly + pos.searchPly;
        if (pos.lastIrreversible < last) {
            const int first = pos.lastIrreversible + 1 > 1 ? pos.lastIrreversible + 1 : 1;
            const int end = last < KeyHistorySize ? last : KeyHistorySize - 1;
            int seen = 0;
            for (int i = first; i <= end; ++i) seen += pos.keyHistory[i] == pos.hashKey;
            if (seen >= 3) code = DrawRepetition;
        }
        if (!code && pos.halfmoveClock >= 100) code = DrawFiftyMoves;
    }
    if (!code) return 0;
    score = 0;
    if (record) pos.gameState = code;
    return 1;
}

void PollAfterInterval(Position& pos) {
    pollCounter = 0;
    if (searchHelper)
        HelperPoll(pos);
    else if (searchHooks.poll)
        searchHooks.poll(pos);
    else
        CheckTime();
}

// Make and unmake expanded where the search's inner nodes call them, which spares each
// move two calls.
[[gnu::always_inline]] inline void SearchMake(Position& pos, Move m, UndoRecord& undo) {
    if (pos.sideToMove == White)
        MakeMoveFor(pos, m, undo, White);
    else
        MakeMoveFor(pos, m, undo, Black);
}
[[gnu::always_inline]] inline void SearchUnmake(Position& pos, const UndoRecord& undo) {
    if (pos.sideToMove == White)
        UnmakeMoveFor(pos, undo, White);
    else
        UnmakeMoveFor(pos, undo, Black);
}

// The key the child of move m probes with, worked out before the move is made so that its
// table entry can be loaded while the moves before it are searched. Castling flags and
// the castling rook are left out; those children merely find their entry unfetched.
static inline uint64_t ChildProbeKey(const Position& pos, Move m) {
    const int us = pos.sideToMove, piece = MovePiece(m), from = MoveFrom(m), to = MoveTo(m);
    const int kind = MoveKindOf(m);
    const int placed = kind == MovePromotion ? MovePromotionCode(m) + 2 : piece;
    uint64_t key = pos.hashKey ^ sideKey ^ pieceKeys[us][piece][from] ^ pieceKeys[us][placed][to];
    if (MoveCaptured(m)) key ^= pieceKeys[us ^ 1][MoveCaptured(m)][to];
    if (kind == MoveEnPassant) key ^= pieceKeys[us ^ 1][Pawn][us == White ? to - 8 : to + 8];
    if (pos.epSquare) key ^= epKeys[pos.epSquare];
    if (kind == MoveDoublePush) key ^= epKeys[(from + to) >> 1];
    return key;
}

// Ordering keys, and the order they give started: highest key first, equal keys in the
// generators' order (captures first, then by from- and to-square, castling before the
// king's steps). The moves are put in place lazily, PrefetchAhead ahead of the search.
static void OrderMoves(const Position& pos, Move* moves, int* keys, int count, Move hashMove,
                       MoveOrder& order) {
    const int ply = pos.searchPly;
    const Move killer1 = Move(pos.killer1[ply]), killer2 = Move(pos.killer2[ply]);
    const int lastTo = pos.lastTo[ply - 1];
    for (int i = 0; i < count; ++i) {
        const Move m = moves[i];
        int key = 10 * MoveCaptured(m);
        if (m == killer2) key = KeyKiller2;
        if (m == killer1) key = KeyKiller1;
        if (MoveTo(m) == lastTo) key = KeyRecapture;
        if (m == hashMove) key = KeyHashMove;
        keys[i] = key;
    }
    StartOrder(moves, keys, count, order);
    PlaceMoves(moves, keys, count, PrefetchAhead - 1, order);
}

// The moves of a quiescence node, its side to move switched in and searchPly raised.
static int QuiescenceMoves(Position& pos, int alpha, int beta, Move hashMove) {
    const int us = pos.sideToMove, ply = pos.searchPly;
    Move moves[MaxMoves];
    int keys[MaxMoves];
    int count;
    // 6. In check every move is searched, else the stand-pat bounds the node and only
    // captures and promotions follow.
    const bool inCheck = IsAttacked(pos, pos.kingSquare[us]);
    LegalityGuard guard;
    if (inCheck) {
        guard = PrepareLegality(pos, true);
        // Most moves leave the check standing. While alpha is at least the score they get,
        // they change nothing here and are not generated (the rest keep their order); a
        // stopped search keeps them all, as its first move ends the node.
        if (alpha >= ply - MateScore && searchRunning) {
            const Bitboard allowed = guard.evasions | bitMask[pos.kingSquare[us ^ 1]];
            count = GenerateN(pos, moves, GenerateAP(pos, moves, 0, allowed), allowed);
        } else {
            count = GenerateN(pos, moves, GenerateAP(pos, moves, 0));
        }
    } else {
        const int standPat = -StaticEvaluate(pos);
        if (standPat >= beta) {
            if (searchRunning) StoreHash(pos, beta, 0, BoundLower, 0);
            return beta;
        }
        if (!searchRunning) return beta;
        if (standPat >= alpha) alpha = standPat;
        count = GenerateAP(pos, moves, 0);
        for (int i = 0; i < count; ++i) PrefetchHash(ChildProbeKey(pos, moves[i]));
        guard = PrepareLegality(pos, false);
    }

    int bound = BoundUpper;
    bool store = true;
    Move best = 0;
    // 7. Order, then search each move.
    MoveOrder order;
    OrderMoves(pos, moves, keys, count, hashMove, order);
    if (inCheck)
        for (int i = 0; i < count && i < PrefetchAhead; ++i)
            PrefetchHash(ChildProbeKey(pos, moves[i]));
    for (int i = 0; i < count; ++i) {
        PlaceMoves(moves, keys, count, i + PrefetchAhead, order);
        if (inCheck && i + PrefetchAhead < count)
            PrefetchHash(ChildProbeKey(pos, moves[i + PrefetchAhead]));
        const Move m = moves[i];
        int score;
        if (MoveCaptured(m) == King) {
            score = MateScore - ply; // the move that led here was illegal
            store = false;
        } else if (GuardRefuses(guard, m)) {
            score = ply - MateScore; // leaves the check standing: illegal, not made
        } else {
            UndoRecord undo;
            SearchMake(pos, m, undo);
            PrefetchHash(pos.hashKey ^ sideKey); // the child probes with its side switched in
            pos.lineMoves[ply] = int32_t(m);
            if (!MadeMoveIsLegal(pos, m, guard))
                score = ply - MateScore;
            else
                score = -Quiescence(pos, -beta, -alpha);
            SearchUnmake(pos, undo);
        }
        if (score >= beta) {
            if (searchRunning) StoreHash(pos, beta, 0, BoundLower, m);
            return beta;
        }
        if (!searchRunning) return beta;
        if (score > alpha) {
            alpha = score;
            best = m;
            bound = BoundExact;
            // Quiescence shifts the killers even when the move is killer1 already, and
            // shares them with the inner nodes of the same ply: deliberate, the ordering
            // of both depends on it.
            pos.killer2[ply] = pos.killer1[ply];
            pos.killer1[ply] = int32_t(m);
        }
    }
    // 8. Store what the node has shown; a stopped search stores nothing.
    if (store && searchRunning) StoreHash(pos, alpha, 0, bound, bound == BoundExact ? best : 0);
    return alpha;
}

// Steps 1 and 2 of a quiescence node: count the node and poll; a stopped search returns
// at once, the node limit lets this node end through its cutoffs.
static inline bool EnterQuiescence(Position& pos) {
    CountNode(pos);
    if (!searchRunning) return false;
    if (searchMode == SearchNodes && pos.nodeCount >= searchLimit) searchRunning = 0;
    return true;
}

// Steps 4 to 8, after the table missed; the side to move is switched in.
static int QuiescenceAfterProbe(Position& pos, int alpha, int beta, Move hashMove);

int Quiescence(Position& pos, int alpha, int beta) {
    // 1. Count the node and poll.
    if (!EnterQuiescence(pos)) return 0;
    // 2. Draws by rule.
    int score;
    if (IsDraw(pos, score, 0)) return 0;

    // 3. The table, with the side to move switched in.
    SwitchSides(pos);
    Move hashMove;
    if (ProbeHash(pos, 0, alpha, beta, score, hashMove)) {
        SwitchSides(pos);
        return score;
    }
    return QuiescenceAfterProbe(pos, alpha, beta, hashMove);
}

static int QuiescenceAfterProbe(Position& pos, int alpha, int beta, Move hashMove) {
    // 4. The ply guard keeps the per-ply arrays in bounds.
    if (pos.searchPly >= MaxPly - 1) {
        SwitchSides(pos);
        if (!searchHelper && searchNotice) searchNotice(NoticeMaxDepth, pos.nodeCount, 0);
        return beta;
    }
    // 5. One ply deeper for the moves (steps 6 to 8).
    pos.searchPly += 1;
    const int result = QuiescenceMoves(pos, alpha, beta, hashMove);
    pos.searchPly -= 1;
    SwitchSides(pos);
    return result;
}

// The moves of an inner node, its side to move switched in and searchPly raised.
static int AlphaBetaMoves(Position& pos, int alpha, int beta, int depth, Move hashMove) {
    const int us = pos.sideToMove, ply = pos.searchPly;
    Move moves[MaxMoves];
    int keys[MaxMoves];
    // 7. Every move, ordered.
    const int count = GenerateN(pos, moves, GenerateAP(pos, moves, 0));
    MoveOrder order;
    OrderMoves(pos, moves, keys, count, hashMove, order);
    const LegalityGuard guard = PrepareLegality(pos, IsAttacked(pos, pos.kingSquare[us]));

    // d is stored with the node's result: the depth of the last move handled, its
    // extension included. Deliberate: a cutoff by an extended move is stored that deep.
    int legal = count, d = depth, bound = BoundUpper;
    bool store = true, raised = false;
    Move best = 0;
    // 8. Search each move: the first with the full window, the rest with a null window
    // once alpha has been raised, again with the full one when that fails high.
    for (int i = 0; i < count && i < PrefetchAhead; ++i) PrefetchHash(ChildProbeKey(pos, moves[i]));
    for (int i = 0; i < count; ++i) {
        PlaceMoves(moves, keys, count, i + PrefetchAhead, order);
        if (i + PrefetchAhead < count) PrefetchHash(ChildProbeKey(pos, moves[i + PrefetchAhead]));
        const Move m = moves[i];
        int score;
        if (MoveCaptured(m) == King) {
            score = MateScore - ply;
            store = false;
        } else {
            // A pawn reaching its seventh rank is about to promote: look two plies further.
            const bool toSeventh = MovePiece(m) == Pawn && RelativeRank(us, MoveTo(m)) == 6;
            d = toSeventh ? depth + PawnExtension : depth;
            // A move the guard refuses leaves the check standing: illegal without being made.
            const bool made = !GuardRefuses(guard, m);
            UndoRecord undo;
            if (made) {
                SearchMake(pos, m, undo);
                PrefetchHash(pos.hashKey ^ sideKey); // the child probes with its side switched in
                pos.lineMoves[ply] = int32_t(m);
            }
            if (!made || !MadeMoveIsLegal(pos, m, guard)) {
                legal -= 1;
                score = ply - MateScore;
            } else if (raised) {
                score = -AlphaBeta(pos, -alpha - 1, -alpha, d - 1);
                if (score > alpha && score < beta) score = -AlphaBeta(pos, -beta, -alpha, d - 1);
            } else {
                score = -AlphaBeta(pos, -beta, -alpha, d - 1);
            }
            if (made) SearchUnmake(pos, undo);
        }
        if (score >= beta) {
            if (searchRunning) StoreHash(pos, beta, d, BoundLower, m);
            return beta;
        }
        if (!searchRunning) return beta;
        if (score > alpha) {
            alpha = score;
            best = m;
            bound = BoundExact;
            raised = true;
            if (m != Move(pos.killer1[ply])) {
                pos.killer2[ply] = pos.killer1[ply];
                pos.killer1[ply] = int32_t(m);
            }
        }
    }
    // 9. Stalemate, then store.
    if (count > 0 && legal == 0 && !IsAttacked(pos, pos.kingSquare[us])) alpha = 0; // stalemate
    if (store) StoreHash(pos, alpha, d, bound, bound == BoundExact ? best : 0);
    return alpha;
}

int AlphaBeta(Position& pos, int alpha, int beta, int depth) {
    // 1. Count the node and poll; 2. the node limit; 3. a stopped search.
    CountNode(pos);
    if (searchMode == SearchNodes && pos.nodeCount >= searchLimit) {
        searchRunning = 0;
        return 0;
    }
    if (!searchRunning) return 0;
    // 4. Draws by rule.
    int score;
    if (IsDraw(pos, score, 0)) return 0;

    // 5. The table, with the side to move switched in; its move orders the node even when
    // its depth is too small.
    SwitchSides(pos);
    Move hashMove;
    const int hit = ProbeHash(pos, depth, alpha, beta, score, hashMove);
    SwitchSides(pos);
    if (hit) return score;
    // 6. At the horizon the quiescence search takes over (a leaf counts two nodes and
    // probes twice); close to the end of the per-ply arrays, with its own guard, too.
    // At depth 0 and below its draw test and probe would repeat the ones above with the
    // same answers, so they are not run again.
    if (depth <= 0) {
        if (!EnterQuiescence(pos)) return 0;
        SwitchSides(pos);
        return QuiescenceAfterProbe(pos, alpha, beta, hashMove);
    }
    if (pos.searchPly >= MaxPly - 2) return Quiescence(pos, alpha, beta);

    // One ply deeper for the moves (steps 7 to 9).
    SwitchSides(pos);
    pos.searchPly += 1;
    const int result = AlphaBetaMoves(pos, alpha, beta, depth, hashMove);
    pos.searchPly -= 1;
    SwitchSides(pos);
    return result;
}

// Whether the generators list m for the side to move. A move read from the table is made
// only then: an entry that passes its key check may still come from another position
// with the same key.
static bool IsGenerated(Position& pos, Move m) {
    Move moves[MaxMoves];
    const int count = GenerateN(pos, moves, GenerateAP(pos, moves, 0));
    for (int i = 0; i < count; ++i)
        if (moves[i] == m) return true;
    return false;
}

// Reads the principal variation of the root move line[1], which is made, from the
// exact entries of the table. Returns the line length L and leaves the position as
// it found it. A draw by rule on the way makes the move's score 0. Sets shown to the
// number of leading moves that are legal.
static int WalkLine(Position& pos, Move* line, int& score, int& shown) {
    UndoRecord undo[MaxPly];
    int k = 1;
    shown = -1;
    for (;;) {
        SwitchSides(pos);
        k += 1;
        pos.searchPly = k;
        if (k >= MaxPly - 1) break; // the line is full
        int probed;
        if (ProbeHash(pos, 0, 0, 0, probed, line[k]) != BoundExact) break;
        if (IsDraw(pos, probed, 0)) {
            score = 0;
            break;
        }
        if (!IsGenerated(pos, line[k])) {
            line[k] = 0;
            break;
        }
        DoMove(pos, line[k], undo[k]);
        if (IsAttacked(pos, pos.kingSquare[pos.sideToMove])) {
            // The entry of a mated side: its move counts for the mate distance, but
            // nothing lies beyond it.
            shown = k - 1;
            SwitchSides(pos);
            k += 1;
            pos.searchPly = k;
            break;
        }
    }
    const int length = k - 1;
    if (shown < 0) shown = length;
    for (pos.searchPly = length; pos.searchPly > 1; --pos.searchPly) {
        SwitchSides(pos);
        UndoMove(pos, undo[pos.searchPly]);
    }
    SwitchSides(pos);
    return length;
}

// Root moves with their scores, highest first; equal scores keep their order.
static void SortRootMoves(Position& pos) {
    SortByKey(pos.rootMoves, pos.rootScores, pos.rootMoveCount);
}

// A helper takes the moves after the best one in another order than the main thread,
// so that each of them is searched by some thread early.
static void RotateRootMoves(Position& pos, int by) {
    const int rest = pos.rootMoveCount - 1;
    if (rest < 2) return;
    int32_t moves[MaxMoves], scores[MaxMoves];
    for (int i = 0; i < rest; ++i) {
        moves[i] = pos.rootMoves[1 + (i + by) % rest];
        scores[i] = pos.rootScores[1 + (i + by) % rest];
    }
    for (int i = 0; i < rest; ++i) {
        pos.rootMoves[1 + i] = moves[i];
        pos.rootScores[1 + i] = scores[i];
    }
}

// The lines of a depth searched for several (multiPV above 1): each root move that
// enters them keeps the line it was searched with, ranked by score, best first.
static Move multiLines[MaxMoves][MaxPly];
static int multiShown[MaxMoves];
static int multiScores[MaxMoves];
static int rankedLines[MaxMultiPV];
static thread_local int rankedCount = 0;

// Ranks root move i among the lines; returns the score a move must now beat to enter
// them (-Infinity while fewer than multiPV moves are in).
static int RankLine(int i, int score, const Move* line, int shown) {
    std::memcpy(multiLines[i], line, sizeof multiLines[i]);
    multiShown[i] = shown;
    multiScores[i] = score;
    int j = rankedCount < multiPV ? rankedCount++ : rankedCount - 1;
    for (; j > 0 && multiScores[rankedLines[j - 1]] < score; --j)
        rankedLines[j] = rankedLines[j - 1];
    rankedLines[j] = i;
    return rankedCount < multiPV ? -Infinity : multiScores[rankedLines[rankedCount - 1]];
}

int RootSearch(Position& pos, int beta, int depth) {
    Move line[MaxPly] = {};
    pos.searchPly = 1;
    SortRootMoves(pos);
    if (rootRotation) RotateRootMoves(pos, rootRotation);
    rankedCount = 0;

    const int us = pos.sideToMove;
    int best = -Infinity, legal = pos.rootMoveCount, length = 0, shown = 0;
    // The lower edge of each root move's window: the best score so far, or with several
    // lines the score of the last of them.
    int floor = -Infinity;
    Move bestMove = 0;
    for (int i = 0; i < pos.rootMoveCount; ++i) {
        const Move m = Move(pos.rootMoves[i]);
        line[1] = m;
        int score;
        bool isLegal = true;
        if (MoveKindOf(m) == MoveKingCapture) {
            score = MateScore - 1;
            length = 1;
            shown = 0;
        } else {
            UndoRecord undo;
            DoMove(pos, m, undo);
            SwitchSides(pos);
            int probed;
            const int hit = ProbeHash(pos, depth, 0, 0, probed, line[2]);
            SwitchSides(pos);
            if (hit == BoundExact) {
                score = -probed;
            } else {
                // Written for the line the inner nodes see; nothing reads it back.
                pos.lineMoves[1] = int32_t(m);
                if (!MadeMoveIsLegal(pos, m)) {
                    legal -= 1;
                    isLegal = false;
                    score = 1 - MateScore;
                } else {
                    score = -AlphaBeta(pos, -beta, -floor, depth - 1);
                }
            }
            if (score <= floor) {
                UndoMove(pos, undo);
                if (!searchRunning) {
                    if (searchReports && searchHooks.rootStopped) searchHooks.rootStopped();
                    return 0;
                }
                pos.rootScores[i] = score;
                continue;
            }
            length = WalkLine(pos, line, score, shown);
            if (!isLegal) shown = 0;
            UndoMove(pos, undo);
        }

        pos.rootScores[i] = score;
        if (!searchRunning) {
            if (searchReports && searchHooks.rootStopped) searchHooks.rootStopped();
            return 0;
        }
        if (searchReports && searchHooks.rootMove)
            searchHooks.rootMove(pos, i, depth, score, line, length);
        if (score > best) {
            best = score;
            bestMove = m;
            // Entry 0 stays unused: the line, like pvMoves, counts its moves from 1.
            std::memcpy(pos.pvMoves, line, sizeof line);
            pos.pvLength = length;
            pvShownLength = shown;
        }
        if (multiPV <= 1)
            floor = best;
        else if (isLegal)
            floor = RankLine(i, score, line, shown);
    }

    // Without a legal move the move found at the start of the search (none) stands.
    if (legal > 0) {
        pos.bestRootMove = int32_t(bestMove);
        ponderMove = pvShownLength >= 2 ? Move(pos.pvMoves[2]) : 0;
    }
    if (legal == 0 && !IsAttacked(pos, pos.kingSquare[us])) {
        pos.gameState = DrawStalemate;
        searchRunning = 0;
        return 0;
    }
    if (searchReports && searchHooks.depthDone) {
        DepthResult result{depth, best, beta, bestMove, length, pvShownLength, multiPV > 1, 0, {}};
        if (result.ranked)
            for (; result.lineCount < rankedCount; ++result.lineCount) {
                const int i = rankedLines[result.lineCount];
                result.lines[result.lineCount] = {multiScores[i], multiLines[i], multiShown[i]};
            }
        searchHooks.depthDone(pos, result);
    }
    return best;
}

void AspirationWindow(int score, int failures, int& alpha, int& beta) {
    if (failures == 0) {
        const int width = EngineSettings[SettingFirstAspirationWindow];
        alpha = score - width;
        beta = score + width;
    } else if (failures == 1) {
        const int width = EngineSettings[SettingSecondAspirationWindow];
        alpha = -width;
        beta = width;
    } else {
        alpha = -Infinity;
        beta = Infinity;
    }
}

// The first root move that does not leave the king attacked, 0 when there is none. The
// root list keeps the illegal moves, which RootSearch scores as such: the legal list is
// built beside it.
static Move FirstLegalRootMove(Position& pos) {
    Move legal[MaxMoves];
    const int count = LegalMoves(pos, legal, DropKingCaptures);
    for (int i = 0; i < pos.rootMoveCount; ++i)
        for (int j = 0; j < count; ++j)
            if (Move(pos.rootMoves[i]) == legal[j]) return legal[j];
    return 0;
}

// Root moves not named by searchmoves leave the list (with their scores); when none of
// the list is named, every move stays.
static void KeepSearchMoves(Position& pos) {
    int kept = 0;
    for (int i = 0; i < pos.rootMoveCount; ++i) {
        bool named = false;
        for (int j = 0; j < searchMovesCount && !named; ++j)
            named = Move(pos.rootMoves[i]) == searchMoves[j];
        if (!named) continue;
        pos.rootScores[kept] = pos.rootScores[i];
        pos.rootMoves[kept++] = pos.rootMoves[i];
    }
    if (kept > 0) pos.rootMoveCount = kept;
}

bool LimitReached(int score, Move best) {
    if (searchLimits.mate > 0 && score > MateThreshold && MateMoves(score) <= searchLimits.mate)
        return true;
    return DepthTimeUp(best, score);
}

void BeginSearch(Position& pos) {
    pos.nodeCount = 0;
    searchRunning = 1;
    ponderMove = 0;
    if (searchHooks.searchStarted) searchHooks.searchStarted();
    pos.startAlreadyMoved[Black] = pos.alreadyMoved[Black];
    pos.startAlreadyMoved[White] = pos.alreadyMoved[White];
    pos.searchPly = 1;
}

// The main thread's depth loop without its limits, reports and ends of the game.
static void HelperDepthLoop(Position& pos, int) {
    int alpha = -MateScore, beta = MateScore;
    for (int depth = 1; depth < MaxPly && searchRunning; ++depth) {
        int score = 0;
        for (int failures = 0;;) {
            pos.selDepth = 0;
            score = RootSearch(pos, beta, depth);
            if (!searchRunning) return;
            if (alpha < score && score < beta) break;
            AspirationWindow(score, ++failures, alpha, beta);
        }
        AspirationWindow(score, 0, alpha, beta);
        if (score >= MateInOne || score <= -MateInOne) return;
    }
}

int SearchDepthLoop(Position& pos) {
    BeginSearch(pos);
    Move* rootMoves = reinterpret_cast<Move*>(pos.rootMoves);
    pos.rootMoveCount = GenerateN(pos, rootMoves, GenerateAP(pos, rootMoves, 0));
    if (searchMovesCount > 0) KeepSearchMoves(pos);
    pos.bestRootMove = int32_t(FirstLegalRootMove(pos));

    // In check without a single generated move: mated, and no depth could show it.
    if (pos.rootMoveCount == 0 && IsAttacked(pos, pos.kingSquare[pos.sideToMove])) {
        pos.gameState = BlackMated;
        return -Infinity;
    }
    StartHelpers(pos, HelperDepthLoop);

    // Several lines need exact scores for all of them: no aspiration window then.
    const bool fullWindow = multiPV > 1;
    int alpha = -Infinity, beta = Infinity, score = 0;
    for (int depth = 1;; ++depth) {
        if (searchMode == SearchDepth && depth > searchLimit) break;
        if (searchLimits.depth >= 0 && depth > searchLimits.depth) break;
        if (searchReports && searchHooks.depthStarted) searchHooks.depthStarted(depth);
        for (int failures = 0;;) {
            pos.selDepth = 0;
            score = RootSearch(pos, beta, depth);
            if (depth >= MaxPly) {
                searchRunning = 0;
                return score;
            }
            if (!searchRunning) {
                if (searchReports && searchHooks.stopped) searchHooks.stopped(pos, depth);
                return score;
            }
            if (alpha < score && score < beta) break;
            AspirationWindow(score, ++failures, alpha, beta);
        }
        AspirationWindow(score, 0, alpha, beta);
        if (fullWindow) {
            alpha = -Infinity;
            beta = Infinity;
        }
        if (Magnitude(score) >= MateInOne) {
            // Codes as the console sees them, where the engine plays Black: a won
            // score mates White.
            pos.gameState = score > 0 ? WhiteMated : BlackMated;
            break;
        }
        if (LimitReached(score, Move(pos.bestRootMove))) break;
    }
    return score;
}

// A limited strength searches its level's nodes, depth and lines within the limits of the
// go command; an analysis without limits keeps the full strength.
static void LimitStrength(SearchLimits& limits) {
    activeLevel = LevelFor(strengthElo);
    if (limits.mode == SearchDepth) {
        if (limits.depth < 0 || limits.depth >= limits.limit) limits.depth = limits.limit;
        limits.mode = SearchNone;
    }
    if (limits.depth < 0 || limits.depth > activeLevel.depth) limits.depth = activeLevel.depth;
    if (activeLevel.nodes > 0 && (limits.mode != SearchNodes || activeLevel.nodes < limits.limit)) {
        limits.mode = SearchNodes;
        limits.limit = activeLevel.nodes;
    }
    if (limits.mode == SearchNone) {
        limits.mode = SearchTime;
        limits.limit = INT32_MAX;
    }
    strengthReportedLines = multiPV;
    if (multiPV < activeLevel.lines) multiPV = activeLevel.lines;
}

int Think(Position& pos, const SearchLimits& given, const SearchHooks& hooks) {
    SearchLimits limits = given;
    const bool limited = strengthLimited && limits.mode != SearchInfinite;
    if (limited) LimitStrength(limits);
    searchHooks = hooks;
    searchMode = limits.mode;
    searchLimit = limits.limit;
    searchLimits = limits;
    // A table to clear for the other search is cleared on the move's clock.
    StartSearchClock();
    MatchTableToSearch();
    networkRunning = evalNetwork;
    // The levels are the selective search's.
    const int score = selectiveSearch || limited ? SelectiveDepthLoop(pos) : SearchDepthLoop(pos);
    StopHelpers();
    if (limited) {
        multiPV = strengthReportedLines;
        strengthReportedLines = 0;
    }
    if (searchHooks.bestMove) searchHooks.bestMove(pos, Move(pos.bestRootMove));
    return score;
}
