// Lazy ordering of a move list by integer keys: highest key first, equal keys in list
// order, which is the order of a stable sort. Moves are put in place only as far as the
// caller asks, since most nodes cut off after their first move or two.
#pragma once

#include <cstdint>

#include "board/types.h"

// Keys are never negative, and most are 0: only the moves with a key above 0 (the
// ranked ones) are ever compared; the others keep their order behind them.
struct MoveOrder {
    int placed;                 // moves [0, placed) stand in their final places
    int ranked;                 // ranked moves not yet placed
    uint8_t rankedAt[MaxMoves]; // their places in the list, ascending
};

// Below this length a list is sorted at once: an insertion sort of a short, nearly
// ordered list costs less than the bookkeeping of lazy placement.
inline constexpr int LazyOrderLength = 12;

// Highest key first, equal keys in list order: a stable insertion sort, for lists that
// arrive nearly ordered (short move lists, root moves by their last scores).
template <typename Item, typename Key> inline void SortByKey(Item* items, Key* keys, int count) {
    for (int i = 1; i < count; ++i) {
        const Item item = items[i];
        const Key key = keys[i];
        int j = i;
        for (; j > 0 && keys[j - 1] < key; --j) {
            items[j] = items[j - 1];
            keys[j] = keys[j - 1];
        }
        items[j] = item;
        keys[j] = key;
    }
}

inline void StartOrder(Move* moves, int* keys, int count, MoveOrder& order) {
    order.placed = 0;
    order.ranked = 0;
    if (count < LazyOrderLength) {
        SortByKey(moves, keys, count);
        order.placed = count;
        return;
    }
    for (int i = 0; i < count; ++i)
        if (keys[i] > 0) order.rankedAt[order.ranked++] = uint8_t(i);
}

// Puts moves [0, last] (as far as the list goes) in their final places: each is the
// first highest key of those left, the moves it passes shifted up a place to keep theirs.
inline void PlaceMoves(Move* moves, int* keys, int count, int last, MoveOrder& order) {
    for (; order.placed <= last && order.placed < count; ++order.placed) {
        if (order.ranked == 0) {
            order.placed = count; // only keys of 0 are left, already in order
            return;
        }
        int k = 0;
        for (int j = 1; j < order.ranked; ++j)
            if (keys[order.rankedAt[j]] > keys[order.rankedAt[k]]) k = j;
        const int i = order.placed, best = order.rankedAt[k];
        const Move m = moves[best];
        const int key = keys[best];
        for (int j = best; j > i; --j) {
            moves[j] = moves[j - 1];
            keys[j] = keys[j - 1];
        }
        moves[i] = m;
        keys[i] = key;
        // The ranked moves before it moved up a place; it leaves the ranked list.
        for (int j = 0; j < k; ++j) order.rankedAt[j] += 1;
        for (int j = k + 1; j < order.ranked; ++j) order.rankedAt[j - 1] = order.rankedAt[j];
        order.ranked -= 1;
    }
}
