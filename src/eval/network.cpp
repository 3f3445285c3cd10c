// The learned evaluation's inference: loading, accumulators and the output layer.
//
// Accumulators sit on a stack by search ply, one stack per thread. An entry keeps the
// board it was summed for, so bringing one up to date needs nothing from make and unmake:
// the squares whose pieces differ are the update. The parent's entry usually differs by
// two to four squares; a sibling's, at the same ply, by a few more.
#include "eval/network.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <vector>

#if defined(__AVX2__)
#include <immintrin.h>
#endif

// The shipped network, assembled into the binary.
asm(".pushsection .rodata\n"
    ".balign 64\n"
    ".globl vossikNetworkData\n"
    "vossikNetworkData:\n"
    ".incbin \"" VOSSIK_NETWORK_FILE "\"\n"
    ".globl vossikNetworkEnd\n"
    "vossikNetworkEnd:\n"
    ".byte 0\n"
    ".popsection\n");
// The assembler labels both ends of the blob, so its length is the distance between the two
// addresses, not a sizeof. The extra byte after the end label keeps that label inside the section.
extern "C" const unsigned char vossikNetworkData[];
extern "C" const unsigned char vossikNetworkEnd[];

int evalNetwork = 0;
int networkRunning = 0;
int networkPlain = 0;

namespace {

// Aligned vector loads read straight from these arrays, so each row must start on a 64-byte
// boundary. It does because the struct is aligned and a row of 256 int16_t takes 512 bytes; a
// NetworkHidden that is not a multiple of 32 would break this.
struct alignas(64) NetworkWeights {
    int16_t feature[NetworkInputs][NetworkHidden];
    int16_t bias[NetworkHidden];
    int16_t output[2][NetworkHidden];
    int32_t outputBias;
};

NetworkWeights net;
uint32_t generation = 0; // raised by every load; stack entries of another are stale
char networkName[512] = "<built-in>";

// Thread storage starts zeroed, so a new thread's entries carry generation 0 and fail Valid once a
// network has been loaded.
thread_local Accumulator stack[MaxPly + 1];

// The input of a piece (board code) on a square, seen from `side`.
inline int FeatureIndex(int side, int code, int square) {
    // The code must not be 0; callers skip empty squares. Code 1 (a white pawn) on square 12 gives
    // input 12 from White's side. From Black's side it belongs to the other colour and the rank
    // flips, 12 ^ 56 = 52, so the input is 6 * 64 + 52 = 436.
    const int colour = code > 0 ? White : Black;
    const int type = (code > 0 ? code : -code) - 1;
    const int relative = side == White ? square : square ^ 56;
    return ((colour == side ? 0 : 6) + type) * 64 + relative;
}

// The first layer: dst = src + the rows of add - the rows of sub, for one point of view.
void ApplyPlain(const int16_t* src, int16_t* dst, const int* add, int adds, const int* sub,
                int subs) {
    for (int i = 0; i < NetworkHidden; ++i) {
        // Sums wrap at 16 bits, as the vector adds do. Because wrapping addition can be undone
        // exactly, a chain of updates ends on the same values as a full refresh, whatever the
        // order of rows. src[i] is read before dst[i] is written, so both may be the same array.
        int16_t v = src[i];
        for (int k = 0; k < adds; ++k) v = int16_t(v + net.feature[add[k]][i]);
        for (int k = 0; k < subs; ++k) v = int16_t(v - net.feature[sub[k]][i]);
        dst[i] = v;
    }
}

#if defined(__AVX512BW__)
using Lane = __m512i;
constexpr int LaneWidth = 32;
inline Lane Load(const int16_t* p) { return _mm512_load_si512(p); }
inline void Store(int16_t* p, Lane v) { _mm512_store_si512(p, v); }
inline Lane Add16(Lane a, Lane b) { return _mm512_add_epi16(a, b); }
inline Lane Sub16(Lane a, Lane b) { return _mm512_sub_epi16(a, b); }
#elif defined(__AVX2__)
using Lane = __m256i;
constexpr int LaneWidth = 16;
inline Lane Load(const int16_t* p) { return _mm256_load_si256(reinterpret_cast<const Lane*>(p)); }
inline void Store(int16_t* p, Lane v) { _mm256_store_si256(reinterpret_cast<Lane*>(p), v); }
inline Lane Add16(Lane a, Lane b) { return _mm256_add_epi16(a, b); }
inline Lane Sub16(Lane a, Lane b) { return _mm256_sub_epi16(a, b); }
#endif

#if defined(__AVX2__)
// Eight registers a block: every row is read once per block and the sums stay in registers.
constexpr int BlockLanes = 8;
constexpr int BlockWidth = BlockLanes * LaneWidth;
// ApplyVector has no loop for leftover units, so the layer must split evenly: 256 units are two
// blocks of 128 with 16-unit lanes, or one of 256 with 32-unit lanes.
static_assert(NetworkHidden % BlockWidth == 0);

void ApplyVector(const int16_t* src, int16_t* dst, const int* add, int adds, const int* sub,
                 int subs) {
    for (int base = 0; base < NetworkHidden; base += BlockWidth) {
        Lane sums[BlockLanes];
        // The whole block is loaded before any of it is stored, which keeps an update in place
        // (src equal to dst) correct.
        for (int j = 0; j < BlockLanes; ++j) sums[j] = Load(src + base + j * LaneWidth);
        for (int k = 0; k < adds; ++k) {
            const int16_t* row = net.feature[add[k]] + base;
            for (int j = 0; j < BlockLanes; ++j)
                sums[j] = Add16(sums[j], Load(row + j * LaneWidth));
        }
        for (int k = 0; k < subs; ++k) {
            const int16_t* row = net.feature[sub[k]] + base;
            for (int j = 0; j < BlockLanes; ++j)
                sums[j] = Sub16(sums[j], Load(row + j * LaneWidth));
        }
        for (int j = 0; j < BlockLanes; ++j) Store(dst + base + j * LaneWidth, sums[j]);
    }
}
#endif

inline void Apply(const int16_t* src, int16_t* dst, const int* add, int adds, const int* sub,
                  int subs) {
#if defined(__AVX2__)
    if (!networkPlain) {
        ApplyVector(src, dst, add, adds, sub, subs);
        return;
    }
#endif
    ApplyPlain(src, dst, add, adds, sub, subs);
}

int32_t OutputPlain(const int16_t* us, const int16_t* them) {
    uint32_t sum = 0; // wraps as the vector sums do
    for (int i = 0; i < NetworkHidden; ++i) {
        const int a = us[i] < 0 ? 0 : us[i] > NetworkQA ? NetworkQA : us[i];
        const int b = them[i] < 0 ? 0 : them[i] > NetworkQA ? NetworkQA : them[i];
        // Each product fits an int: at most 255 * 32768 in size. Only the running sum may exceed
        // 32 bits, and as an unsigned value it wraps without undefined behaviour.
        sum += uint32_t(a * net.output[0][i]) + uint32_t(b * net.output[1][i]);
    }
    return int32_t(sum);
}

#if defined(__AVX2__) && !defined(__AVX512BW__)
inline int32_t Reduce(__m256i sum) {
    // Folds eight lanes to one: upper half onto lower, then the 64-bit halves swapped and added,
    // then the neighbours. Lanes 1 to 8 become 6, 8, 10, 12, then 16, 20, 16, 20, then 36 in the
    // lowest lane.
    __m128i s = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
    return _mm_cvtsi128_si32(s);
}
#endif

#if defined(__AVX512BW__)
int32_t OutputVector(const int16_t* us, const int16_t* them) {
    const __m512i zero = _mm512_setzero_si512(), top = _mm512_set1_epi16(NetworkQA);
    __m512i sum = _mm512_setzero_si512();
    for (int i = 0; i < NetworkHidden; i += 32) {
        const __m512i a = _mm512_min_epi16(_mm512_max_epi16(Load(us + i), zero), top);
        const __m512i b = _mm512_min_epi16(_mm512_max_epi16(Load(them + i), zero), top);
        // madd multiplies 16-bit pairs and adds neighbouring products into 32-bit lanes. With
        // activations clipped to 0..255 a pair stays within 2 * 255 * 32768, far from the 32-bit
        // limit.
        sum = _mm512_add_epi32(sum, _mm512_madd_epi16(a, Load(net.output[0] + i)));
        sum = _mm512_add_epi32(sum, _mm512_madd_epi16(b, Load(net.output[1] + i)));
    }
    alignas(64) int32_t lanes[16];
    _mm512_store_si512(lanes, sum);
    int32_t total = 0;
    for (const int32_t lane : lanes) total += lane;
    return total;
}
#elif defined(__AVX2__)
int32_t OutputVector(const int16_t* us, const int16_t* them) {
    const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi16(NetworkQA);
    __m256i sum = _mm256_setzero_si256();
    for (int i = 0; i < NetworkHidden; i += 16) {
        // Clipping has to come before the multiplication: it bounds the products and gives the
        // same 0..NetworkQA activation as OutputPlain, so -5 counts as 0 and 300 as 255.
        const __m256i a = _mm256_min_epi16(_mm256_max_epi16(Load(us + i), zero), top);
        const __m256i b = _mm256_min_epi16(_mm256_max_epi16(Load(them + i), zero), top);
        sum = _mm256_add_epi32(sum, _mm256_madd_epi16(a, Load(net.output[0] + i)));
        sum = _mm256_add_epi32(sum, _mm256_madd_epi16(b, Load(net.output[1] + i)));
    }
    return Reduce(sum);
}
#endif

// The squares whose codes differ between two boards.
inline Bitboard ChangedSquares(const int8_t* a, const int8_t* b) {
#if defined(__AVX2__)
    const __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
    const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 32));
    const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
    const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 32));
    // Each equal byte yields one mask bit, so bit s stands for square s. The cast to uint32_t
    // matters: a negative int widened to 64 bits would set the upper half as well.
    const uint32_t same0 = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a0, b0)));
    const uint32_t same1 = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a1, b1)));
    return ~(Bitboard(same0) | Bitboard(same1) << 32);
#else
    Bitboard changed = 0;
    for (int s = 0; s < 64; ++s) changed |= Bitboard(a[s] != b[s]) << s;
    return changed;
#endif
}

// An update beyond this many changed squares costs about what a refresh does.
constexpr int MaxChangedSquares = 10;

// Compares load numbers only. An entry summed with earlier weights is rejected even if its board
// matches, since its sums belong to another network.
bool Valid(const Accumulator& acc) { return acc.generation == generation; }

} // namespace

// Sums from the bias over every piece on the board, so nothing acc held before matters. The arrays
// have room for 32 pieces, and the loop stops there rather than write past them.
void NetworkRefresh(const Position& pos, Accumulator& acc) {
    int features[2][32];
    int count = 0;
    for (int s = 0; s < 64 && count < 32; ++s) {
        if (!pos.board[s]) continue;
        features[White][count] = FeatureIndex(White, pos.board[s], s);
        features[Black][count] = FeatureIndex(Black, pos.board[s], s);
        ++count;
    }
    for (int side = 0; side < 2; ++side)
        Apply(net.bias, acc.values[side], features[side], count, nullptr, 0);
    std::memcpy(acc.board, pos.board, sizeof acc.board);
    acc.generation = generation;
}

void NetworkUpdate(const Position& pos, const Accumulator& from, Accumulator& to) {
    // A changed square gives at most one row to subtract and one to add. A capture changes two
    // squares: the origin loses the mover, the target loses the captured piece and gains the
    // mover, so there is one add and two subs.
    int add[2][2 * MaxChangedSquares], sub[2][2 * MaxChangedSquares];
    int adds = 0, subs = 0;
    Bitboard changed = ChangedSquares(from.board, pos.board);
    if (PopCount(changed) > MaxChangedSquares) {
        NetworkRefresh(pos, to);
        return;
    }
    while (changed) {
        const int s = FirstBit(changed);
        // Clears the lowest set bit, so FirstBit must return that same square or others would be
        // skipped or repeated.
        changed &= changed - 1;
        if (from.board[s]) {
            sub[White][subs] = FeatureIndex(White, from.board[s], s);
            // The count advances only after both points of view have been written, keeping the two
            // lists the same length.
            sub[Black][subs++] = FeatureIndex(Black, from.board[s], s);
        }
        if (pos.board[s]) {
            add[White][adds] = FeatureIndex(White, pos.board[s], s);
            add[Black][adds++] = FeatureIndex(Black, pos.board[s], s);
        }
    }
    for (int side = 0; side < 2; ++side)
        Apply(from.values[side], to.values[side], add[side], adds, sub[side], subs);
    // The old board must be read in full before this copy, because from and to may be the same
    // entry.
    std::memcpy(to.board, pos.board, sizeof to.board);
    to.generation = generation;
}

int NetworkOutput(const Accumulator& acc, int side) {
    const int16_t* us = acc.values[side];
    const int16_t* them = acc.values[side ^ 1];
#if defined(__AVX2__)
    const int32_t sum = networkPlain ? OutputPlain(us, them) : OutputVector(us, them);
#else
    const int32_t sum = OutputPlain(us, them);
#endif
    // Widened before scaling, as a raw sum of a few million times 400 would overflow 32 bits. The
    // divisor is 255 * 64 = 16320, so a raw sum of 408 gives 408 * 400 / 16320 = 10 centipawns.
    // Division truncates towards zero.
    const int64_t raw = int64_t(sum) + net.outputBias;
    return int(raw * NetworkOutputScale / (NetworkQA * NetworkQB));
}

int NetworkEvaluate(Position& pos) {
    // The deepest evaluated ply is what the reports show as seldepth, as with Evaluate.
    if (pos.searchPly > pos.selDepth) pos.selDepth = pos.searchPly;
    // Keeps the index inside the stack, whatever ply the position reports.
    const int ply = pos.searchPly < 0 ? 0 : pos.searchPly > MaxPly ? MaxPly : pos.searchPly;
    Accumulator& acc = stack[ply];
    // The entry here, the parent's or the grandparent's: whichever differs least.
    const Accumulator* source = nullptr;
    // Starting one above the limit means that an entry differing in more than ten squares is never
    // chosen, and with no source the position is refreshed.
    int fewest = MaxChangedSquares + 1;
    // Any valid entry gives the right result, even one left by another branch, since the update
    // works from the board stored with it; the choice affects only the cost. The comparison is
    // strict, so on a tie the nearer ply stays.
    for (int back = 0; back <= 2 && back <= ply; ++back) {
        const Accumulator& candidate = stack[ply - back];
        if (!Valid(candidate)) continue;
        const int changed = PopCount(ChangedSquares(candidate.board, pos.board));
        if (changed < fewest) {
            fewest = changed;
            source = &candidate;
            // Two squares are what a plain move or capture changes, so looking further back would
            // save next to nothing.
            if (changed <= 2) break;
        }
    }
    if (!source)
        NetworkRefresh(pos, acc);
    else if (fewest || source != &acc)
        NetworkUpdate(pos, *source, acc);
    // With no changed squares and the source being this very entry, the sums already stand and
    // only the output is computed. NetworkOutput scores for the side to move, hence the minus sign
    // for this function's opposite view.
    return -NetworkOutput(acc, pos.sideToMove);
}

const Accumulator& NetworkStackEntry(int ply) { return stack[ply]; }

int NetworkScore(const Position& pos) {
    // A separate accumulator per thread leaves the search stack untouched. Unlike NetworkEvaluate,
    // the result is not negated.
    static thread_local Accumulator acc;
    NetworkRefresh(pos, acc);
    return NetworkOutput(acc, pos.sideToMove);
}

// ---------------------------------------------------------------------------------------
// Loading

int LoadNetworkBytes(const unsigned char* data, long size) {
    // The size is checked before any byte is read, and the header before any weight is written, so
    // a refused load leaves the current network and its generation alone.
    if (size != NetworkFileBytes) return NetworkWrongSize;
    uint32_t header[6];
    std::memcpy(header, data + 8, sizeof header);
    const uint32_t expected[6] = {NetworkInputs, NetworkHidden,      NetworkQA,
                                  NetworkQB,     NetworkOutputScale, 0};
    if (std::memcmp(data, "VOSSNET1", 8) || std::memcmp(header, expected, sizeof header))
        return NetworkWrongFormat;
    const unsigned char* p = data + NetworkHeaderBytes;
    // The arrays are copied one by one because the struct has padding at its end that the file
    // lacks. The bytes go in as they are, so the host must be little-endian like the file.
    std::memcpy(net.feature, p, sizeof net.feature);
    p += sizeof net.feature;
    std::memcpy(net.bias, p, sizeof net.bias);
    p += sizeof net.bias;
    std::memcpy(net.output, p, sizeof net.output);
    p += sizeof net.output;
    std::memcpy(&net.outputBias, p, sizeof net.outputBias);
    ++generation;
    if (!generation) generation = 1; // 0 marks an entry never filled
    return NetworkLoaded;
}

void LoadEmbeddedNetwork() {
    LoadNetworkBytes(vossikNetworkData, long(vossikNetworkEnd - vossikNetworkData));
    std::snprintf(networkName, sizeof networkName, "<built-in>");
}

int LoadNetworkFile(const char* path) {
    struct stat info {};
    if (stat(path, &info) != 0) return NetworkMissing;
    if (!S_ISREG(info.st_mode)) return NetworkNotAFile;
    if (info.st_size != NetworkFileBytes) return NetworkWrongSize;
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return NetworkNotAFile;
    // The one spare byte shows up a file that grew after stat: the read then returns more than
    // NetworkFileBytes and LoadNetworkBytes refuses it. A file that shrank fails the same
    // comparison.
    std::vector<unsigned char> bytes(size_t(NetworkFileBytes) + 1);
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    const int result = LoadNetworkBytes(bytes.data(), long(got));
    // The name follows the weights, so it changes only on success. A path longer than 511
    // characters is cut.
    if (result == NetworkLoaded) std::snprintf(networkName, sizeof networkName, "%s", path);
    return result;
}

const char* NetworkLoadText(int result) {
    switch (result) {
    case NetworkLoaded:
        return "loaded";
    case NetworkMissing:
        return "no such file";
    case NetworkNotAFile:
        return "not a readable file";
    case NetworkWrongSize:
        return "wrong size for a network file";
    default:
        return "not a network file of this engine";
    }
}

const char* NetworkName() { return networkName; }
