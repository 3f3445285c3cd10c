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

// ---------------------------------------------------------------------------------------
// The table entries of the selective search (the table itself is shared)
//
// Entry data word:
//
//   bits  0-29  move (0 = none)
//   bits 30-31  bound
//   bit     32  sign of the score
//   bits 33-47  magnitude of the score; a mate counted from the stored node
//   bits 48-55  depth
//   bits 56-63  generation: the search that wrote the entry
//
// The entry at the index and its neighbour form a pair; a store takes the one of them
// that holds the same position, else the one from an older search or of lower depth.

static uint8_t tableGeneration = 0;
// Scores beyond this are mate distances.
static constexpr int MateBound = MateScore - MaxPly;

void NextSelectiveGeneration() { tableGeneration = uint8_t(tableGeneration + 1); }
void ResetSelectiveGeneration() { tableGeneration = 0; }

static constexpr int SelBoundShift = 30;
static constexpr int SelSignShift = 32;
static constexpr int SelMagnitudeShift = 33;
static constexpr int SelDepthShift = 48;
static constexpr int SelGenerationShift = 56;
static constexpr uint64_t SelMoveField = (uint64_t{1} << 30) - 1;

static inline int EntryDepth(uint64_t data) { return int((data >> SelDepthShift) & 255); }
static inline int EntryGeneration(uint64_t data) { return int(data >> SelGenerationShift); }
static inline int EntryBound(uint64_t data) { return int((data >> SelBoundShift) & 3); }

// The pair of entries of a key: its first slot and how many there are (1 at the end of
// a table of odd size).
static inline HashEntry* EntryPair(uint64_t key, int& slots) {
    const uint64_t first = HashIndex(key) & ~uint64_t{1};
    slots = first + 1 < uint64_t(hashEntries) ? 2 : 1;
    return &hashTable[first];
}

// An entry's key and data word, each word read and written whole: other threads store
// meanwhile, and a torn entry yields a key that matches no position.
static inline void ReadEntry(const HashEntry& entry, uint64_t& key, uint64_t& data) {
    auto& words = const_cast<HashEntry&>(entry);
    data = std::atomic_ref<uint64_t>(words.data).load(std::memory_order_relaxed);
    key = std::atomic_ref<uint64_t>(words.check).load(std::memory_order_relaxed) ^ data;
}
static inline void WriteEntry(HashEntry& entry, uint64_t key, uint64_t data) {
    std::atomic_ref<uint64_t>(entry.check).store(key ^ data, std::memory_order_relaxed);
    std::atomic_ref<uint64_t>(entry.data).store(data, std::memory_order_relaxed);
}

int ProbeSelective(const Position& pos, int ply, int& score, int& depth, int& bound, Move& move) {
    int slots;
    const HashEntry* pair = EntryPair(pos.hashKey, slots);
    for (int i = 0; i < slots; ++i) {
        uint64_t key, data;
        ReadEntry(pair[i], key, data);
        if (key != pos.hashKey || EntryBound(data) == BoundNone) continue;
        int value = int((data >> SelMagnitudeShift) & 32767);
        if ((data >> SelSignShift) & 1) value = -value;
        if (value > MateBound) value -= ply;
        if (value < -MateBound) value += ply;
        score = value;
        depth = EntryDepth(data);
        bound = EntryBound(data);
        move = Move(data & SelMoveField);
        return 1;
    }
    return 0;
}

void StoreSelective(const Position& pos, int ply, int score, int depth, int bound, Move move) {
    if (score > MateBound) score += ply;
    if (score < -MateBound) score -= ply;
    int slots;
    HashEntry* pair = EntryPair(pos.hashKey, slots);
    HashEntry* slot = &pair[0];
    int worth = 1 << 20;
    for (int i = 0; i < slots; ++i) {
        uint64_t key, data;
        ReadEntry(pair[i], key, data);
        if (key == pos.hashKey) {
            // A shallower result of the same search does not replace a deeper one unless
            // it is exact; the stored move survives a store without one.
            if (EntryGeneration(data) == tableGeneration && bound != BoundExact &&
                depth + 2 < EntryDepth(data))
                return;
            if (!move) move = Move(data & SelMoveField);
            slot = &pair[i];
            break;
        }
        const int w = EntryDepth(data) + (EntryGeneration(data) == tableGeneration ? 256 : 0);
        if (w < worth) {
            worth = w;
            slot = &pair[i];
        }
    }
    const int magnitude = score < 0 ? -score : score;
    const int clampedDepth = depth < 0 ? 0 : depth > 255 ? 255 : depth;
    const uint64_t data = (uint64_t(move) & SelMoveField) | uint64_t(bound) << SelBoundShift |
                          uint64_t(score < 0) << SelSignShift |
                          uint64_t(magnitude < 32767 ? magnitude : 32767) << SelMagnitudeShift |
                          uint64_t(clampedDepth) << SelDepthShift |
                          uint64_t(tableGeneration) << SelGenerationShift;
    WriteEntry(*slot, pos.hashKey, data);
}
