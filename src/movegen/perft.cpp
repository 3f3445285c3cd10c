// Perft: the leaves of the legal move tree, counted with the routines the search uses.
// Make and unmake are expanded here with the mover fixed, one function per colour.
#include "board/makemove.h"
#include "movegen/generate.h"

namespace {

uint64_t PerftWhite(Position& pos, int depth);
uint64_t PerftBlack(Position& pos, int depth);

// The made move leaves the mover's king unattacked: MadeMoveIsLegal with the attack test
// expanded for the colour.
[[gnu::always_inline]] inline bool LegalFor(const Position& pos, Move m, LegalityGuard guard,
                                            const int us) {
    if (GuardSpares(guard, m)) return true;
    return !AttackedBy(pos, pos.kingSquare[us], us ^ 1);
}

[[gnu::always_inline]] inline uint64_t PerftFor(Position& pos, int depth, const int us) {
    Move list[MaxMoves];
    const int n = GenerateN(pos, list, GenerateAP(pos, list, 0));
    const LegalityGuard guard = PrepareLegality(pos, AttackedBy(pos, pos.kingSquare[us], us ^ 1));
    uint64_t nodes = 0;
    UndoRecord undo;
    // The last ply has a loop of its own: without the descent it keeps its values in
    // registers.
    if (depth == 1) {
        for (int i = 0; i < n; ++i) {
            const Move m = list[i];
            if (MoveKindOf(m) == MoveKingCapture) continue; // only below an illegal position
            if (GuardRefuses(guard, m)) continue;
            MakeMoveFor(pos, m, undo, us);
            nodes += LegalFor(pos, m, guard, us);
            UnmakeMoveFor(pos, undo, us);
        }
        return nodes;
    }
    for (int i = 0; i < n; ++i) {
        const Move m = list[i];
        if (MoveKindOf(m) == MoveKingCapture || GuardRefuses(guard, m)) continue;
        MakeMoveFor(pos, m, undo, us);
        if (LegalFor(pos, m, guard, us)) {
            SwitchSides(pos);
            nodes += us == White ? PerftBlack(pos, depth - 1) : PerftWhite(pos, depth - 1);
            SwitchSides(pos);
        }
        UnmakeMoveFor(pos, undo, us);
    }
    return nodes;
}

uint64_t PerftWhite(Position& pos, int depth) { return PerftFor(pos, depth, White); }
uint64_t PerftBlack(Position& pos, int depth) { return PerftFor(pos, depth, Black); }

} // namespace

uint64_t Perft(Position& pos, int depth) {
    return pos.sideToMove == White ? PerftWhite(pos, depth) : PerftBlack(pos, depth);
}
