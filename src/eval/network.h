// The learned evaluation: 768 piece-square inputs seen from each side, a first layer of
// NetworkHidden units per side kept as accumulators, a clipped activation and one output.
// Trained on Vossik's own games (tools/network/README.md); it stands beside Evaluate, which
// is what runs when the network is off.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "eval/eval.h"

inline constexpr int NetworkInputs = 768; // [own/their][pawn..king][square from that side]
inline constexpr int NetworkHidden = 256;
inline constexpr int NetworkQA = 255; // first layer scale; activations clip to 0..QA
inline constexpr int NetworkQB = 64;  // output weight scale
inline constexpr int NetworkOutputScale = 400;

// The file, little-endian:
//   char     magic[8] "VOSSNET1"
//   uint32   inputs, hidden, qa, qb, outputScale, 0   must equal the constants above
//   int16    featureWeights[NetworkInputs][NetworkHidden]
//   int16    featureBias[NetworkHidden]
//   int16    outputWeights[2][NetworkHidden]   [side to move, other side]
//   int32    outputBias                         at scale QA * QB
// Score (side to move, centipawns) = (bias + sum clip(acc) * w) * outputScale / (QA * QB).
inline constexpr int NetworkHeaderBytes = 32;
inline constexpr long NetworkFileBytes =
    NetworkHeaderBytes + 2L * (NetworkInputs * NetworkHidden + NetworkHidden + 2 * NetworkHidden) +
    4;

// The EvalNetwork setting, and the choice a running search made from it when it began: a
// switch during a search applies to the next one.
extern int evalNetwork;
extern int networkRunning;

// The first layer's sums for one position, both points of view ([Black], [White]), with
// the board they were summed for; an update works out the difference from that board.
struct alignas(64) Accumulator {
    int16_t values[2][NetworkHidden];
    int8_t board[64];
    uint32_t generation; // the network load it belongs to; 0: none
};

// Loading. The network in use stays as it was unless the load succeeds.
enum NetworkLoadResult : int {
    NetworkLoaded = 0,
    NetworkMissing,   // nothing at the path
    NetworkNotAFile,  // a directory or other non-regular file, or unreadable
    NetworkWrongSize, // empty, truncated or too long
    NetworkWrongFormat
};
void LoadEmbeddedNetwork();
int LoadNetworkFile(const char* path);
const char* NetworkLoadText(int result);
// "<built-in>" or the path of the loaded file.
const char* NetworkName();
int LoadNetworkBytes(const unsigned char* data, long size); // a NetworkLoadResult

// Nonzero: the plain loops instead of the vector code (the reference, for tests).
extern int networkPlain;

void NetworkRefresh(const Position& pos, Accumulator& acc);
// Brings `to` to pos from `from` over the squares whose pieces differ; to may be from.
void NetworkUpdate(const Position& pos, const Accumulator& from, Accumulator& to);
// Score in centipawns for `side` to move.
int NetworkOutput(const Accumulator& acc, int side);

// The search's entry: the accumulator of pos.searchPly in this thread's stack, updated
// from the nearest entry that needs the fewest changes. Same view as Evaluate: the side
// NOT to move.
int NetworkEvaluate(Position& pos);
// The stack entry NetworkEvaluate last filled for this ply (tests).
const Accumulator& NetworkStackEntry(int ply);
// The side to move's score from a full refresh (reports).
int NetworkScore(const Position& pos);

// The evaluation both searches call.
inline int StaticEvaluate(Position& pos) {
    return networkRunning ? NetworkEvaluate(pos) : Evaluate(pos, 0);
}
