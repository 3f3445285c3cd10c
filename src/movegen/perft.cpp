// Perft: the leaves of the legal move tree, counted with the routines the search uses.
#include "movegen/generate.h"

uint64_t Perft(Position& pos, int depth) {
    Move list[MaxMoves];
    const int n = GenerateN(pos, list, GenerateAP(pos, list, 0));
    uint64_t nodes = 0;
    UndoRecord undo;
    for (int i = 0; i < n; ++i) {
        if (MoveKindOf(list[i]) == MoveKingCapture) continue; // only below an illegal position
        DoMove(pos, list[i], undo);
        if (!IsAttacked(pos, pos.kingSquare[pos.sideToMove])) {
            if (depth == 1) {
                ++nodes;
            } else {
                SwitchSides(pos);
                nodes += Perft(pos, depth - 1);
                SwitchSides(pos);
            }
        }
        UndoMove(pos, undo);
    }
    return nodes;
}
