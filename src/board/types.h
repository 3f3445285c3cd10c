// Encodings shared by every subsystem: squares, colours, pieces, moves, bounds, phases.
#pragma once

#include <cstdint>

using Bitboard = uint64_t;
using Move = uint32_t;

// Squares run a1 = 0, b1 = 1, ..., h8 = 63. The file of a square is its Line.
enum Square : int {
    A1,
    B1,
    C1,
    D1,
    E1,
    F1,
    G1,
    H1,
    A2,
    B2,
    C2,
    D2,
    E2,
    F2,
    G2,
    H2,
    A3,
    B3,
    C3,
    D3,
    E3,
    F3,
    G3,
    H3,
    A4,
    B4,
    C4,
    D4,
    E4,
    F4,
    G4,
    H4,
    A5,
    B5,
    C5,
    D5,
    E5,
    F5,
    G5,
    H5,
    A6,
    B6,
    C6,
    D6,
    E6,
    F6,
    G6,
    H6,
    A7,
    B7,
    C7,
    D7,
    E7,
    F7,
    G7,
    H7,
    A8,
    B8,
    C8,
    D8,
    E8,
    F8,
    G8,
    H8
};

constexpr int Line(int square) { return square & 7; }
constexpr int Rank(int square) { return square >> 3; }
// The square's name, "a1" to "h8", written into text[0] and text[1].
inline void SquareText(int square, char* text) {
    text[0] = "abcdefgh"[Line(square)];
    text[1] = "12345678"[Rank(square)];
}
// Rank counted from the colour's own side: 0 is its first rank.
constexpr int RelativeRank(int colour, int square) {
    return colour ? Rank(square) : 7 - Rank(square);
}

// Every per-colour array is indexed [Black] = 0, [White] = 1.
enum Colour : int { Black = 0, White = 1 };

// On the board a white piece is +type, a black one -type, an empty square 0.
enum PieceType : int {
    NoPiece = 0,
    Pawn = 1,
    Knight = 2,
    Bishop = 3,
    Rook = 4,
    Queen = 5,
    King = 6
};

inline constexpr int pieceValue[8] = {0, 100, 300, 300, 500, 900, 32767, 0};

// Move code, 32 bits:
//
//   bits  0- 2  piece      type of the moving piece, 1..6
//   bits  3- 8  from       from-square
//   bits  9-14  to         to-square
//   bits 15-17  kind       MoveKind below
//   bits 18-19  promotion  new type minus 2: 0 knight, 1 bishop, 2 rook, 3 queen
//   bits 20-22  captured   type standing on the to-square before the move (0 for en passant)
//   bits 23-31  zero from the generators; the root search sets bit 23 to mark a mate
enum MoveKind : int {
    MoveNormal = 0,
    MovePromotion = 1,
    MoveDoublePush = 2,
    MoveEnPassant = 3,
    MoveCastle = 4,
    MoveKingCapture = 5
};

constexpr int MovePiece(Move m) { return m & 7; }
constexpr int MoveFrom(Move m) { return (m >> 3) & 63; }
constexpr int MoveTo(Move m) { return (m >> 9) & 63; }
constexpr int MoveKindOf(Move m) { return (m >> 15) & 7; }
constexpr int MovePromotionCode(Move m) { return (m >> 18) & 3; }
constexpr int MoveCaptured(Move m) { return (m >> 20) & 7; }
constexpr Move MateMark = Move{1} << 23;

constexpr Move MakeMove(int piece, int from, int to, int kind, int promotion = 0,
                        int captured = 0) {
    return Move(piece) | Move(from) << 3 | Move(to) << 9 | Move(kind) << 15 |
           Move(promotion) << 18 | Move(captured) << 20;
}

// Hash table bounds.
enum Bound : int { BoundNone = 0, BoundUpper = 1, BoundLower = 2, BoundExact = 3 };

// Game phase found by the evaluation.
enum Phase : int { PhaseOpening = -1, PhaseMiddlegame = 0, PhaseEndgame = 1 };

// Results recorded in gameState.
enum GameState : int {
    GameOn = 0,
    WhiteMated = 1,
    BlackMated = 2,
    DrawStalemate = 10,
    DrawMaterial = 11,
    DrawRepetition = 12,
    DrawFiftyMoves = 13
};

// Search modes of the go command.
enum SearchMode : int {
    SearchNone = 0,
    SearchInfinite = 1,
    SearchDepth = 2,
    SearchTime = 3,
    SearchNodes = 4,
    SearchClock = 5
};

inline constexpr int MateScore = 32767; // a king capture at ply p scores MateScore - p
inline constexpr int MateThreshold = 30000;

// Capacities. The move lists hold every move both generators can produce for one
// position; the game arrays hold games far longer than any real one.
inline constexpr int MaxMoves = 256;
inline constexpr int MaxPly = 200;        // per-ply search arrays, searchPly stays below
inline constexpr int MaxGamePlies = 4096; // history entries: half-moves of one game
inline constexpr int KeyHistorySize = MaxGamePlies + MaxPly + 2;
