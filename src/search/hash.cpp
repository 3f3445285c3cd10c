// Scaffolding until the hash table lands.
#include "search/hash.h"

HashEntry* hashTable = nullptr;
int64_t hashEntries = 0;

int AllocHash(int64_t) { return 1; }
void ClearHash() {}
int ProbeHash(const Position&, int, int, int, int&, Move& hashMove) {
    hashMove = 0;
    return 0;
}
void StoreHash(const Position&, int, int, int, Move) {}
