// The castling table of a game, built from the files its kings and rooks start on.
#include "board/tables.h"

// The squares of one rank from file a to file b, both included, in either order.
static Bitboard RankSpan(int rankBase, int a, int b) {
    Bitboard span = 0;
    for (int f = a < b ? a : b; f <= (a < b ? b : a); ++f) span |= Bitboard(1) << (rankBase + f);
    return span;
}

void SetCastlingRules(Position& pos, const int kingFile[2], const int rookFile[2][2]) {
    CastlingRules& rules = pos.castling;
    for (int c = Black; c <= White; ++c) {
        const int home = c == White ? A1 : A8;
        for (int w = SmallWing; w <= GreatWing; ++w) {
            CastlingWing& wing = rules.wing[c][w];
            wing.kingFrom = int8_t(home + kingFile[c]);
            wing.kingTo = int8_t(home + (w == SmallWing ? 6 : 2));
            wing.rookFrom = int8_t(home + rookFile[c][w]);
            wing.rookTo = int8_t(home + (w == SmallWing ? 5 : 3));
            const Bitboard pieces = Bitboard(1) << wing.kingFrom | Bitboard(1) << wing.rookFrom;
            wing.mustBeEmpty = (RankSpan(home, kingFile[c], Line(wing.kingTo)) |
                                RankSpan(home, rookFile[c][w], Line(wing.rookTo))) &
                               ~pieces;
            wing.mustNotBeAttacked = RankSpan(home, kingFile[c], Line(wing.kingTo));
            // Only a rook beyond the king's target, on the corner side, stands between it
            // and a square: on the great wing, a b-file rook and the a-file square.
            wing.uncoveredFrom = w == GreatWing && rookFile[c][w] == 1 ? bitMask[home] : 0;
        }
        for (int flags = 0; flags < 4; ++flags) {
            uint64_t key = 0;
            for (int w = SmallWing; w <= GreatWing; ++w)
                if (!(flags & 1 << w) && rookFile[c][w] != cornerFile[w])
                    key ^= castleFileKeys[c][w][rookFile[c][w]];
            rules.rightKeys[c][flags] = key;
        }
        for (int type = 0; type < 8; ++type)
            for (int s = 0; s < 64; ++s) {
                // Any king move gives up both wings; a castling rook leaving its square or
                // taken on it gives up its own.
                int8_t lost = type == King ? 3 : 0;
                for (int w = SmallWing; w <= GreatWing; ++w)
                    if (type == Rook && s == rules.wing[c][w].rookFrom)
                        lost = int8_t(lost | 1 << w);
                rules.lost[c][type][s] = lost;
                rules.taken[c][type][s] = type == Rook ? lost : 0;
            }
    }
}

void SetStandardCastling(Position& pos) {
    static constexpr int kingFile[2] = {4, 4};
    static constexpr int rookFile[2][2] = {{cornerFile[0], cornerFile[1]},
                                           {cornerFile[0], cornerFile[1]}};
    SetCastlingRules(pos, kingFile, rookFile);
}
