// Transposition table: packing, probe results, store rules, resizing and clearing.
#include <gtest/gtest.h>

#include <memory>

#include "search/hash.h"
#include "support/fixture.h"

namespace {

// Tests the transposition table through AllocHash, ClearHash, StoreHash and ProbeHash. The fixture
// starts each test with an empty 8 MB table and a position whose key picks the slot, as key modulo
// the number of entries. The table is global, so a test that resizes it relies on TearDown to
// bring back the size the others expect. Two different moves serve as payload, so a probe shows
// which store won.
constexpr Move SomeMove = MakeMove(Knight, G1, F3, MoveNormal);
constexpr Move OtherMove = MakeMove(Pawn, E2, E4, MoveDoublePush);

class HashTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(AllocHash(8), 1);
        // AllocHash keeps entries that still fit, so the clear is what makes the table empty.
        ClearHash();
        pos = std::make_unique<Position>();
        pos->hashKey = 0x123456789ABCDEFULL;
    }
    void TearDown() override { AllocHash(8); }
    // Looks at the slot without comparing keys. Take it again after a resize, as both the base and
    // the modulus may change.
    const HashEntry& Slot(uint64_t key) { return hashTable[key % uint64_t(hashEntries)]; }
    std::unique_ptr<Position> pos;
};

TEST_F(HashTest, EntryIsSixteenBytesAndSizeFollowsMegabytes) {
    EXPECT_EQ(sizeof(HashEntry), 16u);
    // One entry takes 16 bytes, so 8 MB hold 524288 entries and 32 MB four times as many.
    EXPECT_EQ(hashEntries, 8 * 1048576 / 16);
    ASSERT_EQ(AllocHash(32), 1);
    EXPECT_EQ(hashEntries, 2097152);
}

TEST_F(HashTest, StorePacksTheDataWord) {
    StoreHash(*pos, -120, 5, BoundExact, SomeMove);
    const HashEntry& e = Slot(pos->hashKey);
    EXPECT_EQ(EntryKey(e), pos->hashKey);
    // The move sits at the bottom, the bound from bit 30, the sign at bit 32, the size of the
    // score from bit 33 and the depth from bit 48. That leaves 15 bits for the score, at most
    // 32767.
    EXPECT_EQ(e.data, uint64_t(SomeMove) | uint64_t(BoundExact) << 30 | uint64_t(1) << 32 |
                          uint64_t(120) << 33 | uint64_t(5) << 48);
    StoreHash(*pos, 32767, 3, BoundLower, 0);
    EXPECT_EQ(Slot(pos->hashKey).data,
              uint64_t(BoundLower) << 30 | uint64_t(32767) << 33); // mate: depth 0
}

struct ProbeCase {
    const char* name;
    int score, storedDepth, bound;
    int depth, alpha, beta;
    int result, expectedScore;
};

TEST_F(HashTest, ProbeResultsAreFailHard) {
    // A bound answers with the window's edge, not the stored score: an upper bound of 40 under
    // alpha 50 gives 50, and a lower bound of 70 over beta 60 gives 60. The stored depth must
    // reach the asked one. Mate scores are stored with depth 0, so 32765 stored at 7 misses at
    // depth 1.
    const ProbeCase cases[] = {
        {"upper below alpha gives alpha", 40, 4, BoundUpper, 4, 50, 60, 1, 50},
        {"upper above alpha is no hit", 40, 4, BoundUpper, 4, 30, 60, 0, 0},
        {"upper equal to alpha gives alpha", 40, 4, BoundUpper, 4, 40, 60, 1, 40},
        {"lower above beta gives beta", 70, 4, BoundLower, 2, 10, 60, 2, 60},
        {"lower below beta is no hit", 50, 4, BoundLower, 2, 10, 60, 0, 0},
        {"exact negative comes back", -120, 3, BoundExact, 3, 0, 0, 3, -120},
        {"exact ignores the window", 900, 3, BoundExact, 0, -5, 5, 3, 900},
        {"too shallow is no hit", 100, 3, BoundExact, 4, 0, 0, 0, 0},
        {"mate is kept at depth 0 only", 32765, 7, BoundExact, 1, 0, 0, 0, 0},
        {"mate at depth 0", 32765, 7, BoundExact, 0, 0, 0, 3, 32765},
        {"mated at depth 0", -32764, 7, BoundExact, 0, 0, 0, 3, -32764},
        {"30000 is not a mate score", 30000, 7, BoundExact, 7, 0, 0, 3, 30000},
    };
    for (const ProbeCase& c : cases) {
        ClearHash();
        StoreHash(*pos, c.score, c.storedDepth, c.bound, SomeMove);
        int score = 0;
        Move move = 0;
        EXPECT_EQ(ProbeHash(*pos, c.depth, c.alpha, c.beta, score, move), c.result) << c.name;
        EXPECT_EQ(move, SomeMove) << c.name << ": the move comes with every key match";
        // A miss leaves the score alone, so there is nothing to compare.
        if (c.result) { EXPECT_EQ(score, c.expectedScore) << c.name; }
    }
}

TEST_F(HashTest, OtherKeyAtTheIndexIsAMiss) {
    StoreHash(*pos, 55, 9, BoundExact, SomeMove);
    Position other = *pos;
    other.hashKey = pos->hashKey + uint64_t(hashEntries); // same index, other key
    // Marker values: a miss has to clear the move but leave the score as it was.
    int score = 12345;
    Move move = OtherMove;
    EXPECT_EQ(ProbeHash(other, 0, 0, 0, score, move), 0);
    EXPECT_EQ(move, 0u);
    EXPECT_EQ(score, 12345);

    // Depth 1 pushes out depth 9, so the first key must miss afterwards.
    StoreHash(other, 66, 1, BoundExact, OtherMove); // always replace
    EXPECT_EQ(ProbeHash(*pos, 0, 0, 0, score, move), 0);
    EXPECT_EQ(ProbeHash(other, 0, 0, 0, score, move), 3);
    EXPECT_EQ(score, 66);
}

TEST_F(HashTest, ZeroAndOverflowingScoresAreNotStored) {
    StoreHash(*pos, 77, 4, BoundLower, SomeMove);
    // A copy, since Slot refers to the live entry.
    const HashEntry before = Slot(pos->hashKey);
    // A zero score is dropped silently, even with a greater depth than the entry in place.
    StoreHash(*pos, 0, 9, BoundExact, OtherMove);
    EXPECT_EQ(Slot(pos->hashKey).data, before.data);

    // Both sizes exceed 32767 and would not fit the 15-bit field. The store reports this and
    // leaves the old entry whole.
    for (int score : {32780, -32768}) {
        BeginCapture();
        StoreHash(*pos, score, 9, BoundLower, OtherMove);
        EXPECT_EQ(EndCapture(), "Error in hash(13): Hash value overflow!") << score;
        EXPECT_EQ(Slot(pos->hashKey).check, before.check);
        EXPECT_EQ(Slot(pos->hashKey).data, before.data);
    }
}

TEST_F(HashTest, ResizeKeepsTheSurvivingPart) {
    Position low = *pos, high = *pos;
    low.hashKey = 1000;                       // index 1000 in every size
    // Index 524287 lies beyond the 262144 entries of the 4 MB table, so shrinking loses it and
    // growing to 16 MB cannot bring it back.
    high.hashKey = uint64_t(hashEntries) - 1; // last entry of the 8 MB table
    StoreHash(low, 123, 2, BoundExact, SomeMove);
    StoreHash(high, 321, 2, BoundExact, SomeMove);

    ASSERT_EQ(AllocHash(4), 1);
    EXPECT_EQ(hashEntries, 4 * 1048576 / 16);
    int score = 0;
    Move move = 0;
    EXPECT_EQ(ProbeHash(low, 0, 0, 0, score, move), 3);
    EXPECT_EQ(score, 123);

    ASSERT_EQ(AllocHash(16), 1);
    EXPECT_EQ(ProbeHash(low, 0, 0, 0, score, move), 3);
    EXPECT_EQ(ProbeHash(high, 0, 0, 0, score, move), 0); // cut off by the smaller table
}

TEST_F(HashTest, FailedAllocationReportsAndKeepsTheOldTable) {
    StoreHash(*pos, 99, 1, BoundExact, SomeMove);
    const HashEntry* base = hashTable;
    // Base and size are compared after each failure, because a refused request must not release or
    // resize the table in use. Zero and negative sizes fail with the same message as sizes too
    // large.
    const int64_t entries = hashEntries;
    // An exabyte cannot be mapped; the last one overflows 64 bits.
    for (int64_t mb : {int64_t(0), int64_t(-3), int64_t(1) << 40, INT64_MAX / 1048576 + 1}) {
        BeginCapture();
        EXPECT_EQ(AllocHash(mb), 0) << mb;
        EXPECT_EQ(EndCapture(), "Error in init(337): Not enough memory!") << mb;
        EXPECT_EQ(hashTable, base);
        EXPECT_EQ(hashEntries, entries);
    }
    int score = 0;
    Move move = 0;
    EXPECT_EQ(ProbeHash(*pos, 0, 0, 0, score, move), 3);
    EXPECT_EQ(score, 99);
}

TEST_F(HashTest, ClearEmptiesEveryEntry) {
    const uint64_t keys[] = {1, 77777, 0x123456789ABCDEFULL};
    for (uint64_t key : keys) {
        pos->hashKey = key;
        StoreHash(*pos, 20, 1, BoundExact, SomeMove);
    }
    ClearHash();
    for (uint64_t key : keys) {
        pos->hashKey = key;
        int score = 0;
        // Starts as a real move, so the zero below proves that the probe wrote it.
        Move move = OtherMove;
        EXPECT_EQ(ProbeHash(*pos, 0, 0, 0, score, move), 0);
        EXPECT_EQ(move, 0u);
    }
}

} // namespace
