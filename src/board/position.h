// The one game-state record, the undo record, the settings and the bit helpers.
#pragma once

#include <cassert>
#include <cstdint>

#include "board/castling.h"
#include "board/types.h"

// What making a move saves so that unmaking it restores the position exactly.
struct UndoRecord {
    uint64_t savedKey; // unmake restores the key rather than toggling it back
    int8_t kind;
    int8_t from;
    int8_t to;
    int8_t piece;
    int8_t placed; // type standing on `to` after the move
    int8_t savedEp;
    int32_t captured;
    int32_t savedHalfmoveClock;
    int32_t savedLastIrreversible;
    int8_t savedAlreadyMoved[2]; // indexed by colour; the mover's entry, plus the
                                 // victim's when a rook is taken on its home square
};

// The position twice over (piece codes and square sets) plus game and search state.
// Per-colour arrays are [Black] = 0, [White] = 1.
struct Position {
    int8_t board[64];
    Bitboard colourBits[2];
    Bitboard occupiedBits;
    Bitboard pawnBits[2];
    Bitboard knightBits[2];
    Bitboard bishopBits[2];
    Bitboard rookBits[2];
    Bitboard queenBits[2];
    uint64_t hashKey;
    int32_t material[2];
    int32_t pawnCount[2];
    int32_t lastIrreversible;
    int32_t halfmoveClock;
    int8_t kingSquare[2];
    int8_t sideToMove;
    int8_t epSquare;        // 0 = none: a1 can never be passed over
    int8_t alreadyMoved[2]; // bit 0: small wing's rook moved, bit 1: great wing's; 3: king moved
    UndoRecord history[MaxGamePlies];
    uint64_t keyHistory[KeyHistorySize]; // index gamePly + searchPly; 0 unused
    int32_t lineMoves[MaxPly];
    int32_t bestRootMove;
    int32_t rootMoves[MaxMoves];
    int32_t pvMoves[MaxPly];
    int32_t killer1[MaxPly];
    int32_t killer2[MaxPly];
    int32_t gamePhase;
    int32_t nodeCount;
    int32_t rootScores[MaxMoves];
    int32_t rootMoveCount;
    int32_t pvLength;
    int32_t gameState;
    int32_t searchPly; // 1 at the root and whenever no search runs
    int32_t selDepth;
    int32_t moveNumber;
    int32_t gamePly; // 2 * moveNumber - 2, plus 1 with Black to move
    int32_t lastTo[MaxPly];
    int32_t startAlreadyMoved[2];
    CastlingRules castling; // the squares of each castling and the flags moves give up
};

// The 64 integer settings. 0-55 are the evaluation's rows; the rest have names.
enum SettingIndex : int {
    SettingKeepRunning = 56,
    SettingConsoleDepth = 57,
    SettingHashSizeMB = 58,
    SettingKingSafetyCare1 = 59,
    SettingKingSafetyCare2 = 60,
    SettingFirstAspirationWindow = 61,
    SettingSecondAspirationWindow = 62,
    SettingKingSafetyUpperLimit = 63
};
extern int32_t EngineSettings[64];

// Bit helpers on square sets.
int32_t PopCount(Bitboard set);
int32_t FirstBit(Bitboard set); // 0 for the empty set, like a set holding a1
void PrintBitboard(Bitboard set);

// New game and set-up.
void NewGame(Position& pos);
int32_t SetupPosition(Position& pos);

// Make and unmake. Neither changes sideToMove: callers pass the move.
void DoMove(Position& pos, Move move, UndoRecord& undo);
void UndoMove(Position& pos, const UndoRecord& undo);

// Passing the move inside a search: the other side moves, the key follows. Inline, as
// every node passes twice.
extern uint64_t sideKey;
inline void SwitchSides(Position& pos) {
    pos.sideToMove ^= 1;
    pos.hashKey ^= sideKey;
}
// Passing the move in the game: also advances moveNumber after Black and sets gamePly.
void PassGameMove(Position& pos);
// Taking a game move's pass back (before unmaking it).
void UnpassGameMove(Position& pos);
// gamePly from moveNumber and sideToMove.
constexpr int32_t GamePlyOf(int32_t moveNumber, int side) {
    return 2 * moveNumber - 2 + (side == Black ? 1 : 0);
}

// The key part of a colour's castling flags.
extern uint64_t castleKeys[2][4];
inline uint64_t CastleKey(const Position& pos, int colour, int flags) {
    return castleKeys[colour][flags] ^ pos.castling.rightKeys[colour][flags];
}

// Is the square attacked by the side that is not to move?
int32_t IsAttacked(const Position& pos, int square);

// The legality of a made move. A node prepares its guard once, before it makes its
// moves: the from-squares whose moves may uncover the king (the king, pinned pieces, and
// every square while in check). A made move from any other square, en passant aside,
// cannot leave the king attacked and needs no attack test. In check the guard also
// knows where another piece must go to answer it: onto the single checker or between it
// and the king; a move elsewhere is illegal before it is made.
struct LegalityGuard {
    Bitboard testFrom;
    Bitboard evasions; // every square when not in check; none in double check
};
// The guard that tests every move, for callers that make a single move.
inline constexpr LegalityGuard TestEveryMove = {~Bitboard(0), ~Bitboard(0)};
// inCheck: the side to move's king is attacked now.
LegalityGuard PrepareLegality(const Position& pos, bool inCheck);
// The guard answers for this move: its made form cannot leave the king attacked.
inline bool GuardSpares(LegalityGuard guard, Move move) {
    return !((guard.testFrom >> MoveFrom(move)) & 1) && MoveKindOf(move) != MoveEnPassant;
}
// The guard answers for this move before it is made: it leaves the check standing. King
// moves and en passant (which may take a checking pawn off another square) are left to
// the attack test.
inline bool GuardRefuses(LegalityGuard guard, Move move) {
    return !((guard.evasions >> MoveTo(move)) & 1) && MovePiece(move) != King &&
           MoveKindOf(move) != MoveEnPassant;
}
// The move has been made and not passed: does the mover's king stand unattacked?
inline bool MadeMoveIsLegal(const Position& pos, Move move, LegalityGuard guard = TestEveryMove) {
    if (GuardSpares(guard, move)) return true;
    return !IsAttacked(pos, pos.kingSquare[pos.sideToMove]);
}
// Makes the move, tests it and takes it back; not for king captures, which are never made.
bool MoveIsLegal(Position& pos, Move move);
// The castlings the side to move may play now: bit 0 small (towards h), bit 1 great.
// Rights, the rook at home, an empty path and no attacked square on the king's way.
int LegalCastlings(const Position& pos);

// Board, bitboards, counters and key agree with each other (debug and test aid).
bool PositionIsConsistent(const Position& pos);
// The checked build stops at the first change that leaves the views disagreeing; in
// Release this is nothing.
inline void AssertConsistent([[maybe_unused]] const Position& pos) {
#if VOSSIK_CHECKS
    assert(PositionIsConsistent(pos));
#endif
}
