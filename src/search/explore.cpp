// The search: depth loop, root moves, alpha-beta, quiescence and the draw rules.
//
// Every node is entered with the move that leads to it made but not passed: sideToMove
// still names the side that just moved. A node switches to its own side on entry and
// back before it returns, so its caller can unmake the move at once.
#include "search/search.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "board/tables.h"
#include "eval/eval.h"
#include "frontend/frontend.h"
#include "frontend/io.h"
#include "movegen/generate.h"
#include "search/hash.h"
#include "search/selective.h"

int searchRunning = 0;
int searchMode = SearchNone;
int32_t searchLimit = 0;
int64_t searchStartTime = 0;
int pollCounter = 0;
int searchReports = 1;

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
static int pvShownLength = 0;

int64_t ClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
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

static inline void CountNode(Position& pos) {
    // Wraps instead of overflowing in a long analysis; only reports read it then.
    pos.nodeCount = int32_t(uint32_t(pos.nodeCount) + 1u);
    if (++pollCounter > PollInterval) {
        pollCounter = 0;
        PollInput(pos);
    }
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

// Ordering keys, then a stable insertion sort, highest key first: equal keys keep the
// generators' order (captures first, then by from- and to-square).
static void OrderMoves(const Position& pos, Move* moves, int* keys, int count, Move hashMove) {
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
    for (int i = 1; i < count; ++i) {
        const Move m = moves[i];
        const int key = keys[i];
        int j = i;
        for (; j > 0 && keys[j - 1] < key; --j) {
            moves[j] = moves[j - 1];
            keys[j] = keys[j - 1];
        }
        moves[j] = m;
        keys[j] = key;
    }
}

// The moves of a quiescence node, its side to move switched in and searchPly raised.
static int QuiescenceMoves(Position& pos, int alpha, int beta, Move hashMove) {
    const int us = pos.sideToMove, ply = pos.searchPly;
    Move moves[MaxMoves];
    int keys[MaxMoves];
    int count;
    if (IsAttacked(pos, pos.kingSquare[us])) {
        count = GenerateN(pos, moves, GenerateAP(pos, moves, 0));
    } else {
        const int standPat = -Evaluate(pos, 0);
        if (standPat >= beta) {
            if (searchRunning) StoreHash(pos, beta, 0, BoundLower, 0);
            return beta;
        }
        if (!searchRunning) return beta;
        if (standPat >= alpha) alpha = standPat;
        count = GenerateAP(pos, moves, 0);
    }

    int bound = BoundUpper;
    bool store = true;
    Move best = 0;
    OrderMoves(pos, moves, keys, count, hashMove);
    for (int i = 0; i < count && i < PrefetchAhead; ++i) PrefetchHash(ChildProbeKey(pos, moves[i]));
    for (int i = 0; i < count; ++i) {
        if (i + PrefetchAhead < count) PrefetchHash(ChildProbeKey(pos, moves[i + PrefetchAhead]));
        const Move m = moves[i];
        int score;
        if (MoveCaptured(m) == King) {
            score = MateScore - ply; // the move that led here was illegal
            store = false;
        } else {
            UndoRecord undo;
            DoMove(pos, m, undo);
            PrefetchHash(pos.hashKey ^ sideKey); // the child probes with its side switched in
            pos.lineMoves[ply] = int32_t(m);
            if (IsAttacked(pos, pos.kingSquare[us]))
                score = ply - MateScore;
            else
                score = -Quiescence(pos, -beta, -alpha);
            UndoMove(pos, undo);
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
            pos.killer2[ply] = pos.killer1[ply];
            pos.killer1[ply] = int32_t(m);
        }
    }
    if (store && searchRunning) StoreHash(pos, alpha, 0, bound, bound == BoundExact ? best : 0);
    return alpha;
}

int Quiescence(Position& pos, int alpha, int beta) {
    CountNode(pos);
    if (!searchRunning) return 0;
    if (searchMode == SearchNodes && pos.nodeCount >= searchLimit) searchRunning = 0;
    int score;
    if (IsDraw(pos, score, 0)) return 0;

    SwitchSides(pos);
    Move hashMove;
    if (ProbeHash(pos, 0, alpha, beta, score, hashMove)) {
        SwitchSides(pos);
        return score;
    }
    if (pos.searchPly >= MaxPly - 1) {
        SwitchSides(pos);
        ReportError("explore", 178, "maximum depth reached!");
        Print(" %d ", pos.nodeCount);
        return beta;
    }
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
    const int count = GenerateN(pos, moves, GenerateAP(pos, moves, 0));
    OrderMoves(pos, moves, keys, count, hashMove);

    int legal = count, d = depth, bound = BoundUpper;
    bool store = true, raised = false;
    Move best = 0;
    for (int i = 0; i < count && i < PrefetchAhead; ++i) PrefetchHash(ChildProbeKey(pos, moves[i]));
    for (int i = 0; i < count; ++i) {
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
            UndoRecord undo;
            DoMove(pos, m, undo);
            PrefetchHash(pos.hashKey ^ sideKey); // the child probes with its side switched in
            pos.lineMoves[ply] = int32_t(m);
            if (IsAttacked(pos, pos.kingSquare[us])) {
                legal -= 1;
                score = ply - MateScore;
            } else if (raised) {
                score = -AlphaBeta(pos, -alpha - 1, -alpha, d - 1);
                if (score > alpha && score < beta) score = -AlphaBeta(pos, -beta, -alpha, d - 1);
            } else {
                score = -AlphaBeta(pos, -beta, -alpha, d - 1);
            }
            UndoMove(pos, undo);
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
    if (count > 0 && legal == 0 && !IsAttacked(pos, pos.kingSquare[us])) alpha = 0; // stalemate
    if (store) StoreHash(pos, alpha, d, bound, bound == BoundExact ? best : 0);
    return alpha;
}

int AlphaBeta(Position& pos, int alpha, int beta, int depth) {
    CountNode(pos);
    if (searchMode == SearchNodes && pos.nodeCount >= searchLimit) {
        searchRunning = 0;
        return 0;
    }
    if (!searchRunning) return 0;
    int score;
    if (IsDraw(pos, score, 0)) return 0;

    SwitchSides(pos);
    Move hashMove;
    const int hit = ProbeHash(pos, depth, alpha, beta, score, hashMove);
    SwitchSides(pos);
    if (hit) return score;
    // Close to the end of the per-ply arrays the quiescence search, with its own
    // guard, settles the node.
    if (depth <= 0 || pos.searchPly >= MaxPly - 2) return Quiescence(pos, alpha, beta);

    SwitchSides(pos);
    pos.searchPly += 1;
    const int result = AlphaBetaMoves(pos, alpha, beta, depth, hashMove);
    pos.searchPly -= 1;
    SwitchSides(pos);
    return result;
}

// Nodes per second since the search started; 0 while no millisecond has passed.
static int NodesPerSecond(const Position& pos) {
    const int64_t elapsed = ClockMs() - searchStartTime;
    if (elapsed <= 0) return 0;
    const int64_t nps = int64_t(uint32_t(pos.nodeCount)) * 1000 / elapsed;
    return nps > INT32_MAX ? INT32_MAX : int(nps);
}

static int ScoreForWhite(const Position& pos, int score) {
    return pos.sideToMove == White ? score : -score;
}

static int Magnitude(int score) { return score < 0 ? -score : score; }

static const char* const separatorLine =
    "\n+-------------------+--------------+--------------+---------------------+\n";

static void ReportRootMove(const Position& pos, int index, int depth, int score, const Move* line,
                           int length) {
    if (!searchReports) return;
    if (uciMode == 1) {
        if (depth < 3) return;
        char text[8];
        UciMoveText(line[1], text);
        Print("info currmove %s currmovenumber %d depth %d seldepth %d nps %d\n", text, index + 1,
              depth, pos.pvLength, NodesPerSecond(pos));
        return;
    }
    const bool whiteToMove = pos.sideToMove == White;
    Print("->");
    for (int j = 1; j <= length; ++j) {
        const bool blackMoves = whiteToMove ? (j + 1) % 2 == 1 : j % 2 == 1;
        const int number = pos.moveNumber + (whiteToMove ? (j - 1) / 2 : j / 2);
        Print(blackMoves ? "  %d..." : "  %d.", number);
        if (Magnitude(score) > MateThreshold && j == length - 1) {
            MAROPrintMove(line[j] | MateMark);
            break;
        }
        MAROPrintMove(line[j]);
    }
    if (Magnitude(score) < MateThreshold)
        Print(" -> %+.2f\n", ScoreForWhite(pos, score) / 100.0);
    else
        Print(" -> #%d\n", length / 2);
}

static void ReportDepth(const Position& pos, int depth, int best, Move bestMove, int length) {
    if (!searchReports) return;
    if (uciMode == 1) {
        char text[128 + 7 * MaxPly];
        int n = std::snprintf(text, sizeof text,
                              "info depth %d seldepth %d score cp %d time %d nodes %d nps %d pv ",
                              depth, pos.selDepth, best, int(ClockMs() - searchStartTime),
                              pos.nodeCount, NodesPerSecond(pos));
        for (int j = 1; j <= pvShownLength && n + 8 < int(sizeof text); ++j) {
            UciMoveText(Move(pos.pvMoves[j]), text + n);
            n += int(std::strlen(text + n));
            text[n++] = ' ';
        }
        text[n] = 0;
        Print("%s\n", text);
        return;
    }
    Print("\n\nDepth %d completed, all other moves are inferior.", depth);
    Print("%s", separatorLine);
    if (Magnitude(best) > MateThreshold)
        Print("  Nodes: %-10d | NPS: %-7d | Score: #%-4d | Best move: ", pos.nodeCount,
              NodesPerSecond(pos), length / 2);
    else
        Print("  Nodes: %-10d | NPS: %-7d | Score: %+.2f | Best move: ", pos.nodeCount,
              NodesPerSecond(pos), ScoreForWhite(pos, best) / 100.0);
    MAROPrintMove(bestMove);
    Print("%s\n\n", separatorLine);
}

static void ReportSearchEnded() {
    if (searchReports && uciMode == 0) Print("Search ended.");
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
    for (int i = 1; i < pos.rootMoveCount; ++i) {
        const int32_t m = pos.rootMoves[i], score = pos.rootScores[i];
        int j = i;
        for (; j > 0 && pos.rootScores[j - 1] < score; --j) {
            pos.rootMoves[j] = pos.rootMoves[j - 1];
            pos.rootScores[j] = pos.rootScores[j - 1];
        }
        pos.rootMoves[j] = m;
        pos.rootScores[j] = score;
    }
}

int RootSearch(Position& pos, int beta, int depth) {
    Move line[MaxPly] = {};
    pos.searchPly = 1;
    SortRootMoves(pos);

    const int us = pos.sideToMove;
    int best = -Infinity, legal = pos.rootMoveCount, length = 0, shown = 0;
    Move bestMove = 0;
    for (int i = 0; i < pos.rootMoveCount; ++i) {
        const Move m = Move(pos.rootMoves[i]);
        line[1] = m;
        int score;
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
            bool isLegal = true;
            if (hit == BoundExact) {
                score = -probed;
            } else {
                pos.lineMoves[1] = int32_t(m);
                if (IsAttacked(pos, pos.kingSquare[us])) {
                    legal -= 1;
                    isLegal = false;
                    score = 1 - MateScore;
                } else {
                    score = -AlphaBeta(pos, -beta, -best, depth - 1);
                }
            }
            if (score <= best) {
                UndoMove(pos, undo);
                if (!searchRunning) {
                    ReportSearchEnded();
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
            ReportSearchEnded();
            return 0;
        }
        ReportRootMove(pos, i, depth, score, line, length);
        if (score > best) {
            best = score;
            bestMove = m;
            std::memcpy(pos.pvMoves, line, sizeof line);
            pos.pvLength = length;
            pvShownLength = shown;
        }
    }

    // Without a legal move the move found at the start of the search (none) stands.
    if (legal > 0) pos.bestRootMove = int32_t(bestMove);
    if (legal == 0 && !IsAttacked(pos, pos.kingSquare[us])) {
        pos.gameState = DrawStalemate;
        searchRunning = 0;
        return 0;
    }
    ReportDepth(pos, depth, best, bestMove, length);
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

// The first root move that does not leave the king attacked, 0 when there is none.
static Move FirstLegalRootMove(Position& pos) {
    const int us = pos.sideToMove;
    for (int i = 0; i < pos.rootMoveCount; ++i) {
        const Move m = Move(pos.rootMoves[i]);
        if (MoveKindOf(m) == MoveKingCapture) continue;
        UndoRecord undo;
        DoMove(pos, m, undo);
        const bool legal = !IsAttacked(pos, pos.kingSquare[us]);
        UndoMove(pos, undo);
        if (legal) return m;
    }
    return 0;
}

static void PrintDepthBanner(int depth) {
    if (!searchReports || uciMode != 0) return;
    Print("          +-------------------------+  \n");
    Print("+=========| SEARCHING WITH DEPTH %2.2d |=========+\n", depth);
    Print("          +-------------------------+  \n");
}

int SearchDepthLoop(Position& pos) {
    pos.nodeCount = 0;
    searchRunning = 1;
    pos.startAlreadyMoved[Black] = pos.alreadyMoved[Black];
    pos.startAlreadyMoved[White] = pos.alreadyMoved[White];
    pos.searchPly = 1;
    Move* rootMoves = reinterpret_cast<Move*>(pos.rootMoves);
    pos.rootMoveCount = GenerateN(pos, rootMoves, GenerateAP(pos, rootMoves, 0));
    pos.bestRootMove = int32_t(FirstLegalRootMove(pos));

    // In check without a single generated move: mated, and no depth could show it.
    if (pos.rootMoveCount == 0 && IsAttacked(pos, pos.kingSquare[pos.sideToMove])) {
        pos.gameState = BlackMated;
        return -Infinity;
    }

    int alpha = -Infinity, beta = Infinity, score = 0;
    for (int depth = 1;; ++depth) {
        if (searchMode == SearchDepth && depth > searchLimit) break;
        PrintDepthBanner(depth);
        for (int failures = 0;;) {
            pos.selDepth = 0;
            score = RootSearch(pos, beta, depth);
            if (depth >= MaxPly) {
                searchRunning = 0;
                return score;
            }
            if (!searchRunning) return score;
            if (alpha < score && score < beta) break;
            AspirationWindow(score, ++failures, alpha, beta);
        }
        AspirationWindow(score, 0, alpha, beta);
        if (Magnitude(score) >= MateInOne) {
            // Codes as the console sees them, where the engine plays Black: a won
            // score mates White.
            pos.gameState = score > 0 ? WhiteMated : BlackMated;
            break;
        }
    }
    return score;
}

int Think(Position& pos, int mode, int32_t limit) {
    searchMode = mode;
    searchLimit = limit;
    MatchTableToSearch();
    searchStartTime = ClockMs();
    return selectiveSearch ? SelectiveDepthLoop(pos) : SearchDepthLoop(pos);
}
