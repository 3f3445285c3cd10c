// Transposition table: one always-replace entry per index, the full key compared.
#include "search/hash.h"

#include <atomic>
#include <cstring>

#include <sys/mman.h>

#include "board/tables.h"
#include "search/search.h"

// Until the first AllocHash the table is this one empty entry, so a probe never
// divides by zero.
static HashEntry minimalTable[1];

HashEntry* hashTable = minimalTable;
int64_t hashEntries = 1;
uint64_t hashIndexMask = 0;

static constexpr int BoundShift = 30;
static constexpr int SignShift = 32;
static constexpr int MagnitudeShift = 33;
static constexpr int DepthShift = 48;
static constexpr int MaxMagnitude = 32767;

// The mask of a field of this many bits, from the start-up mask table.
static inline uint64_t FieldMask(int bits) { return uint64_t(uint32_t(bitMask32[bits] - 1)); }

// The table is an anonymous mapping: resizing it keeps the surviving part in place
// without a second copy, pages it gains read as zero, and large pages spare the search
// a page walk on most probes.
static size_t mappedBytes = 0; // 0 while the table is the minimal block

int AllocHash(int64_t megabytes) {
    constexpr int64_t MB = 1048576;
    if (megabytes <= 0 || megabytes > INT64_MAX / MB) {
        if (searchNotice) searchNotice(NoticeNoMemory, megabytes, 0);
        return 0;
    }
    const size_t bytes = size_t(megabytes * MB);
    void* block;
    if (mappedBytes == 0) {
        block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block != MAP_FAILED) std::memcpy(block, minimalTable, sizeof minimalTable);
    } else {
        block = mremap(hashTable, mappedBytes, bytes, MREMAP_MAYMOVE);
    }
    if (block == MAP_FAILED) {
        if (searchNotice) searchNotice(NoticeNoMemory, megabytes, 0);
        return 0;
    }
#ifdef MADV_HUGEPAGE
    madvise(block, bytes, MADV_HUGEPAGE);
#endif
    const int64_t entries = int64_t(bytes / sizeof(HashEntry));
    mappedBytes = bytes;
    hashTable = static_cast<HashEntry*>(block);
    hashEntries = entries;
    hashIndexMask = (entries & (entries - 1)) == 0 ? uint64_t(entries) - 1 : 0;
    return 1;
}

void ClearHash() { std::memset(hashTable, 0, size_t(hashEntries) * sizeof(HashEntry)); }

int HashFull() {
    constexpr int64_t Sample = 1000;
    const int64_t n = hashEntries < Sample ? hashEntries : Sample;
    int64_t used = 0;
    for (int64_t i = 0; i < n; ++i) used += HashEntryUsed(i);
    return int(used * 1000 / n);
}

static inline HashEntry& EntryOf(uint64_t key) { return hashTable[HashIndex(key)]; }

// Other threads may write the word meanwhile; relaxed order is enough, because the two
// words of an entry are checked against each other.
static inline uint64_t LoadWord(uint64_t& word) {
    return std::atomic_ref<uint64_t>(word).load(std::memory_order_relaxed);
}
static inline void StoreWord(uint64_t& word, uint64_t value) {
    std::atomic_ref<uint64_t>(word).store(value, std::memory_order_relaxed);
}

bool HashEntryUsed(int64_t index) {
    HashEntry& entry = hashTable[index];
    return LoadWord(entry.check) != 0 || LoadWord(entry.data) != 0;
}

int ProbeHash(const Position& pos, int depth, int alpha, int beta, int& score, Move& hashMove) {
    HashEntry& entry = EntryOf(pos.hashKey);
    const uint64_t data = LoadWord(entry.data);
    if ((LoadWord(entry.check) ^ data) != pos.hashKey) {
        hashMove = 0;
        return 0;
    }
    hashMove = Move(data & FieldMask(30));
    if (int(data >> DepthShift) < depth) return 0;
    int value = int((data >> MagnitudeShift) & FieldMask(15));
    if ((data >> SignShift) & 1) value = -value;
    switch (int((data >> BoundShift) & FieldMask(2))) {
    case BoundUpper:
        if (value > alpha) return 0;
        score = alpha;
        return 1;
    case BoundLower:
        if (value < beta) return 0;
        score = beta;
        return 2;
    case BoundExact:
        score = value;
        return 3;
    default:
        return 0;
    }
}

void StoreHash(const Position& pos, int score, int depth, int bound, Move move) {
    if (score == 0) return; // draws and level evaluations stay out of the table
    const uint64_t sign = score < 0 ? 1 : 0;
    const int64_t magnitude = score < 0 ? -int64_t(score) : int64_t(score);
    if (magnitude > MateThreshold) depth = 0; // mate distances are not root-relative
    if (magnitude > MaxMagnitude) {
        // A window beyond the mate range failed hard; the score has no field to go in.
        if (searchNotice) searchNotice(NoticeHashOverflow, score, 0);
        return;
    }
    const uint64_t data = (uint64_t(move) & FieldMask(30)) |
                          (uint64_t(bound) & FieldMask(2)) << BoundShift | sign << SignShift |
                          uint64_t(magnitude) << MagnitudeShift |
                          (uint64_t(depth) & FieldMask(16)) << DepthShift;
    HashEntry& entry = EntryOf(pos.hashKey);
    // A helper leaves a deeper entry of another position in place: most of its stores are
    // leaves, and replacing the main thread's entries near the root with them would cost
    // the main thread its move ordering.
    if (searchHelper) {
        const uint64_t old = LoadWord(entry.data);
        if (int(old >> DepthShift) > depth && (LoadWord(entry.check) ^ old) != pos.hashKey) return;
    }
    StoreWord(entry.check, pos.hashKey ^ data);
    StoreWord(entry.data, data);
}
