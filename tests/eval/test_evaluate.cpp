// Evaluate on small positions worked out by hand, its colour symmetry, and the report
// flag changing nothing but the printing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "eval/eval.h"
#include "eval_setup.h"
#include "movegen/generate.h"
#include "support/fixture.h"

namespace {

Position pos, mirror;

struct HandCase {
    const char* fen;
    int whiteStart;                 // startAlreadyMoved of white, -1: as the castling field says
    int total;                      // from white's view, as the report's "overall balance" shows it
    std::vector<const char*> lines; // report rows that must appear, label onwards
    std::vector<const char*> absent; // texts that must not appear
};

// All at game ply 60. Curve values used: [1] 16, [3] 42, [6] 70, [8] 85, [12] 110,
// [13] 115, [16] 129, [66] 200. "open 3" = three pawnless files on a wing = 16 points.
// Unless a case says otherwise no side has a queen, so a castled king's penalty D is
// followed by the mitigation -(-D >> 1): 129 -> -129 + 65 = -64.
// Phase: endgame unless a piece stands on b1 c1 f1 g1 b8 c8 f8 g8 (then opening, and the
// kingTable counts).
const HandCase handCases[] = {
    // Lone passed pawn. Kings: open 3 on both wings for both -> -64 each.
    // White e5 (rr 4): isolated -20, passed +40, table +10.
    // 100 + (-64 - 20 + 40 + 10) - (-64) = 130
    {"k7/8/8/4P3/8/8/8/7K b - -",
     -1,
     130,
     {"open line(s) [QS] | white |  16 kd |", "open line(s) [KS] | black |  16 kd |",
      "total kingside danger .... | white |  -1.29 |",
      "captured queen mitigation .... | white |  +0.65 |",
      "total queenside danger .... | black |  +1.29 |", "isolated pawn (e5) | white |  -0.20 |",
      "passed pawn (e5) | white |  +0.40 |", "PAWN positional table sum .... | white |  +0.10 |"},
     {"midgame KING", "blocked", "king's support", "covered"}},
    // Blocked and king-supported: black knight e6 -32 (rr 4); king d5 beside and level +10.
    // White -64 - 20 + 40 - 32 + 10 + 10 = -56; black -64 + knight table 2 = -62.
    // -200 + (-56 + 62) = -194
    {"k7/8/4n3/3KP3/8/8/8/8 b - -",
     -1,
     -194,
     {"total queenside danger .... | white |  -1.29 |",
      "blocked passed pawn (e5) | white |  -0.32 |",
      "king's support for passed pawn (e5) | white |  +0.10 |",
      "KNIGHT positional table sum .... | black |  -0.02 |"},
     {"knight outpost"}},
    // Covered passed pawn on the seventh: d6 passed +60, table 12; e7 passed +70, covered
    // by d6 +90 (not 16), table 45. White -64 + 60 + 12 + 70 + 90 + 45 = 213.
    // 200 + 213 + 64 = 477
    {"k7/4P3/3P4/8/8/8/8/7K b - -",
     -1,
     477,
     {"passed pawn (d6) | white |  +0.60 |", "passed pawn (e7) | white |  +0.70 |",
      "covered passed pawn on 7th rank (e7) | white |  +0.90 |",
      "PAWN positional table sum .... | white |  +0.57 |"},
     {"isolated", "covered passed pawn (", "covered pawn"}},
    // Twins d4, e4 (rr 3): passed +20 and twin +2 each, tables 5 + 6.
    // White -64 + 44 + 11 = -9; 200 - 9 + 64 = 255
    {"k7/8/8/8/3PP3/8/8/7K b - -",
     -1,
     255,
     {"twin pawn (d4) | white |  +0.02 |", "twin pawn (e4) | white |  +0.02 |",
      "passed pawn (d4) | white |  +0.20 |", "PAWN positional table sum .... | white |  +0.11 |"},
     {"isolated", "covered"}},
    // Black doubled c-pawns, white to move. Queenside: a, b open (12); the c-file is
    // half-open for white (4). White king h1: -64. Black king a8: queenside 12 -> -110,
    // mitigation +55. Black pawns: multi -20; c6 (rr 2) isolated -20, passed +10, table 0;
    // c7 (rr 1) isolated -20, passed +2, table 4. Black -55 - 20 - 30 - 14 = -99.
    // -200 + (-64 + 99) = -165
    {"k7/2p5/2p5/8/8/8/8/7K w - -",
     -1,
     -165,
     {"open line(s) [QS] | white |  12 kd |", "half-open line(s) [QS] | white |   4 kd |",
      "open line(s) [QS] | black |  12 kd |", "total queenside danger .... | black |  +1.10 |",
      "captured queen mitigation .... | black |  -0.55 |", "multi-pawn(s) .... | black |  +0.20 |",
      "isolated pawn (c6) | black |  +0.20 |", "passed pawn (c6) | black |  -0.10 |",
      "passed pawn (c7) | black |  -0.02 |", "PAWN positional table sum .... | black |  -0.04 |"},
     {"half-open line(s) [QS] | black"}},
    // Castled king behind f2 g2 h2, black pawns at home; g1 makes it the opening.
    // White: queenside half-open 3 (8); kingside 0 - 5 refuge -> 0, no penalty; king table
    // g1 +23; pawns f2 4, g2 -6, h2 -6, none passed. White 23 - 8 = 15.
    // Black: no danger, king table e8 -3; a7-d7 passed +2 each (no white pawn on a-e);
    // table -6. Black -3 + 8 - 6 = -1.   300 - 800 + 15 + 1 = -484
    {"4k3/pppppppp/8/8/8/8/5PPP/6K1 b - -",
     -1,
     -484,
     {"half-open line(s) [QS] | white |   8 kd |", "intact refuge [KS] | white |  -5 kd |",
      "midgame KING positional table .... | white |  +0.23 |",
      "midgame KING positional table .... | black |  +0.03 |",
      "passed pawn (d7) | black |  -0.02 |", "PAWN positional table sum .... | white |  -0.08 |",
      "PAWN positional table sum .... | black |  +0.06 |"},
     {"total kingside danger", "passed pawn (e7)", "twin pawn", "mitigation"}},
    // The same with g3 instead of g2 and a black queen: the g-file's first step is 1 point,
    // no refuge, D = 16 and no mitigation. g3 covered by f2 and h2 +4, table -11.
    // White -16 + 23 + (4 - 6 - 11) + 4 = -2. Black -1 (queen d8: table 0, at home).
    // 300 - 1700 - 2 + 1 = -1401
    {"3qk3/pppppppp/8/8/8/6P1/5P1P/6K1 b - -",
     -1,
     -1401,
     {"advanced sidepawns [KS] | white |   1 kd |", "total kingside danger .... | white |  -0.16 |",
      "covered pawn (g3) | white |  +0.04 |"},
     {"intact refuge", "mitigation", "anti fianchetto", "too early"}},
    // Plus a black bishop on f3: anti-fianchetto +5 -> 6 points, D = 70.
    // Bishop f3: table 6, mobility 9 (e2 d1 g4 h5 g2 h1 e4 d5 c6; b7 is its own pawn).
    // White -70 + 23 - 13 + 4 = -56; black -1 + 15 = 14.   300 - 2000 - 56 - 14 = -1770
    {"3qk3/pppppppp/8/8/8/5bP1/5P1P/6K1 b - -",
     -1,
     -1770,
     {"anti fianchetto mate threat [KS] | white |   5 kd |",
      "total kingside danger .... | white |  -0.70 |", "bishop mobility (f3) | black |  -0.09 |",
      "BISHOP positional table sum .... | black |  -0.06 |"},
     {"bishop outpost"}},
    // Eight points on each castled wing (the open h-file), no queens: -85 + 43 = -42 each.
    // Opening (g1): king tables +23 and -3. Pawn tables -2 each.
    // White -42 + 23 - 2 = -21; black -42 - 3 - 2 = -47.   0 - 21 + 47 = 26
    {"4k3/5pp1/8/8/8/8/5PP1/6K1 b - -",
     -1,
     26,
     {"open line(s) [KS] | white |   8 kd |", "total kingside danger .... | white |  -0.85 |",
      "captured queen mitigation .... | white |  +0.43 |",
      "total kingside danger .... | black |  +0.85 |",
      "captured queen mitigation .... | black |  -0.43 |"},
     {"intact refuge"}},
    // Uncastled white king e1 (KQ), kingside 3 points (f3 1, g4 2), queenside 0: -21 from
    // the kingside half, the last term is the queenside's 0 so no mitigation; open e-file
    // -20. Black king h8: half-open 3 on both wings -> -85 + 43 = -42.
    // White pawns, all passed: a2 b2 c2 h2 +2 each, f3 +10, g4 +20 and covered +6;
    // tables -6 -6 +4 -6 +0 -11. White -41 + 38 + 6 - 25 = -22.   600 - 22 + 42 = 620
    {"7k/8/8/8/6P1/5P2/PPP4P/4K3 b KQ -",
     -1,
     620,
     {"advanced sidepawns [KS] | white |   3 kd |",
      "total kingside danger (50%) .... | white |  -0.21 |",
      "uncastled king and open E line .... | white |  -0.20 |",
      "passed pawn (f3) | white |  +0.10 |", "covered passed pawn (g4) | white |  +0.06 |",
      "half-open line(s) [KS] | black |   8 kd |", "total kingside danger .... | black |  +0.85 |"},
     {"total queenside danger (50%)", "mitigation .... | white", "castling loss"}},
    // The king stepped to f1 while both castlings were open at the root: the kingside
    // counts in full, -42 + 21; castling loss -40; f1 makes it the opening: tables f1 -8,
    // h8 +10. White -69 + 19 = -50; black -42 + 10 = -32.   600 - 50 + 32 = 582
    {"7k/8/8/8/6P1/5P2/PPP4P/5K2 b - -",
     0,
     582,
     {"total kingside danger .... | white |  -0.42 |",
      "captured queen mitigation .... | white |  +0.21 |",
      "castling loss penalty .... | white |  -0.40 |",
      "midgame KING positional table .... | white |  -0.08 |",
      "midgame KING positional table .... | black |  -0.10 |"},
     {"uncastled", "(50%)"}},
    // Refuge only on the g- and h-files: f-file open (8 points, not an outer file).
    // White king f1: -85 + 43, table f1 -8. Black king g8: 8 - 5 = 3 -> -42 + 21, table +23.
    // Pawn tables -12 each. White -42 - 8 - 12 = -62; black -21 + 23 - 12 = -10.   -52
    {"6k1/6pp/8/8/8/8/6PP/5K2 b - -",
     -1,
     -52,
     {"intact refuge [KS] | black |  -5 kd |", "total kingside danger .... | white |  -0.85 |",
      "total kingside danger .... | black |  +0.42 |"},
     {"intact refuge [KS] | white"}},
    // One castling right left (the h-rook moved at the root's start: loss -40 for a king
    // on e1) and an odd kingside penalty: 8 points, -85 >> 1 = -43; queenside 0, so no
    // mitigation. Black king e8 castled in full: -85 + 43. The pawns mirror each other.
    // White -43 - 40 = -83; black -42.   -41
    {"4k3/ppp1ppp1/8/8/8/8/PPP1PPP1/4K3 b Q -",
     0,
     -41,
     {"total kingside danger (50%) .... | white |  -0.43 |",
      "castling loss penalty .... | white |  -0.40 |",
      "total kingside danger .... | black |  +0.85 |"},
     {"uncastled", "mitigation .... | white", "castling loss penalty .... | black"}},
    // Rook on d7, black king g8 (opening): open line +20, single +25, absolute +15,
    // table 6. Kings -64 each, tables a1 +5 and g8 +23.
    // White -59 + 66 = 7; black -41.   500 + 7 + 41 = 548
    {"6k1/3R4/8/8/8/8/8/K7 b - -",
     -1,
     548,
     {"rook on open line (d7) | white |  +0.20 |",
      "single rook on 7th/2nd rank (d7) | white |  +0.25 |",
      "rook on 7th/2nd rank absolute (d7) | white |  +0.15 |",
      "ROOK positional table sum .... | white |  +0.06 |",
      "midgame KING positional table .... | black |  -0.23 |"},
     {"trojan", "intact refuge"}},
    // A second rook on a7: each sees the other, +40 each; only d7 sweeps a7 to h7.
    // White -59 + (20 + 40) + (20 + 40 + 15) + 6 = 82.   1000 + 82 + 41 = 1123
    {"6k1/R2R4/8/8/8/8/8/K7 b - -",
     -1,
     1123,
     {"reinforced rook on 7th/2nd rank (a7) | white |  +0.40 |",
      "reinforced rook on 7th/2nd rank (d7) | white |  +0.40 |",
      "rook on 7th/2nd rank absolute (d7) | white |  +0.15 |"},
     {"absolute (a7)", "single"}},
    // Queen d7 beside the a7 rook: +20 for the queen, +40 for the rook. Queen and rook
    // against a king with no h-pawn: trojan horse, 16 + 50 -> 200, no mitigation.
    // White -59 + (20 + 40) + (5 + 20) = 26; black -200 + 23 = -177.   1400 + 26 + 177
    {"6k1/R2Q4/8/8/8/8/8/K7 b - -",
     -1,
     1603,
     {"queen reinforces rook on 7th/2nd (d7) | white |  +0.20 |",
      "reinforced rook on 7th/2nd rank (a7) | white |  +0.40 |",
      "QUEEN positional table sum .... | white |  +0.05 |",
      "trojan horse mate threat [KS] | black |  50 kd |"},
     {"too early"}},
    // Rook b1 on a file with only a black pawn: +5 (b1 makes it the opening).
    // White -64 + 10 + 5 = -49; black -64 + 10 - 24 = -78.   400 - 49 + 78 = 429
    {"7k/1p6/8/8/8/8/8/1R5K b - -",
     -1,
     429,
     {"rook on half-open line (b1) | white |  +0.05 |"},
     {"rook on open line"}},
    // A black pawn on b7 between them: both single, no absolute. The b-file is half-open
    // for white: queenside 12 + 4. Black b7: isolated -20, passed +2, table -6.
    // White -59 + 45 + 51 = 37; black -41 - 24 = -65.   900 + 37 + 65 = 1002
    {"6k1/Rp1R4/8/8/8/8/8/K7 b - -",
     -1,
     1002,
     {"single rook on 7th/2nd rank (a7) | white |  +0.25 |",
      "single rook on 7th/2nd rank (d7) | white |  +0.25 |",
      "half-open line(s) [QS] | white |   4 kd |", "isolated pawn (b7) | black |  +0.20 |"},
     {"absolute", "reinforced"}},
    // Black king off its back rank, a pawn on h7 keeps the seventh-rank bonus; the rook
    // sweeps a7 to h7 but the absolute bonus needs the king on the back rank. The h-file is
    // half-open for white (kingside 12 + 4). Black king g6: 12 -> -110 + 55. h7: isolated
    // -20, passed +2, table -6 (the king's support at rank 1 is worth 0). Endgame.
    // White -64 + 6 + 20 + 25 = -13; black -55 - 24 = -79.   400 - 13 + 79 = 466
    {"8/3R3p/6k1/8/8/8/8/K7 b - -",
     -1,
     466,
     {"single rook on 7th/2nd rank (d7) | white |  +0.25 |",
      "half-open line(s) [KS] | white |   4 kd |"},
     {"absolute", "king's support"}},
    // Rook a1 behind its passed a5 pawn: +10, no open-line bonus. Queenside for white:
    // b, c open 12 + a5 advanced 2. White -64 - 20 + 40 - 10 + 10 = -44.
    // 600 - 44 + 64 = 620
    {"7k/8/8/P7/8/8/7K/R7 b - -",
     -1,
     620,
     {"rook supports passed pawn (a1) | white |  +0.10 |",
      "advanced sidepawns [QS] | white |   2 kd |", "half-open line(s) [QS] | black |   4 kd |"},
     {"rook on open line", "rook on half-open line"}},
    // A knight on a3 between them: no support; knight table -8.   900 - 62 + 64 = 902
    {"7k/8/8/P7/8/N7/7K/R7 b - -",
     -1,
     902,
     {"KNIGHT positional table sum .... | white |  -0.08 |"},
     {"rook supports", "knight outpost"}},
    // Knight outpost d5 with two supporting pawns: 16 * 2. c4, e4: isolated -20, passed
    // +20, tables 4 + 6. White -64 + 10 + 32 + 6 = -16.   500 - 16 + 64 = 548
    {"7k/8/8/3N4/2P1P3/8/8/7K b - -",
     -1,
     548,
     {"knight outpost (d5) | white |  +0.32 |",
      "KNIGHT positional table sum .... | white |  +0.06 |",
      "advanced sidepawns [QS] | white |   2 kd |"},
     {}},
    // A black pawn on e6 attacks d5: no outpost, and e4 is no longer passed.
    // White -64 + (0 + 4) + (-20 + 6) + 6 = -68; black -64 + (-20 + 1) = -83.
    // 400 - 68 + 83 = 415
    {"7k/8/4p3/3N4/2P1P3/8/8/7K b - -",
     -1,
     415,
     {"isolated pawn (e6) | black |  +0.20 |", "passed pawn (c4) | white |  +0.20 |"},
     {"knight outpost", "passed pawn (e4)"}},
    // A bishop on the same square gets the outpost once: 16; mobility 6 (e6 f7 g8 c6 b7
    // a8); endgame +10; table 6. White -64 + 10 + 16 + 6 + 10 + 6 = -16.   548
    {"7k/8/8/3B4/2P1P3/8/8/7K b - -",
     -1,
     548,
     {"bishop outpost (d5) | white |  +0.16 |", "bishop mobility (d5) | white |  +0.06 |",
      "endgame bishop advantage .... | white |  +0.10 |",
      "BISHOP positional table sum .... | white |  +0.06 |"},
     {"bishop pair"}},
    // Fianchetto: king g1, pawn g3, bishop g2 +20. Kingside for white: f, h open 12 + g3 1
    // = 13 -> -115 + 58; king table +23 (opening). Black: 16 -> -64, h8 table +10.
    // g3: isolated -20, passed +10, table -11. Bishop: table 2, mobility 9.
    // White -34 - 21 + 2 + 9 + 20 = -24; black -54.   400 - 24 + 54 = 430
    {"7k/8/8/8/8/6P1/6B1/6K1 b - -",
     -1,
     430,
     {"fianchettoed bishop (g3) | white |  +0.20 |", "bishop mobility (g2) | white |  +0.09 |",
      "total kingside danger .... | white |  -1.15 |",
      "captured queen mitigation .... | white |  +0.58 |"},
     {"endgame bishop"}},
    // The same with the king on e1: no fianchetto, now an endgame (+10, no king tables).
    // White -57 - 21 + 2 + 9 + 10 = -57; black -64.   400 - 57 + 64 = 407
    {"7k/8/8/8/8/6P1/6B1/4K3 b - -",
     -1,
     407,
     {"endgame bishop advantage .... | white |  +0.10 |"},
     {"fianchettoed", "midgame KING", "uncastled"}},
    // The king on g2 is off its back rank: no fianchetto. Bishop h1: table -16, no
    // mobility (its one neighbour is the king). White king 13 -> -115 + 58.
    // White -57 - 21 - 16 + 10 = -84; black -64.   400 - 84 + 64 = 380
    {"7k/8/8/8/8/6P1/6K1/7B b - -",
     -1,
     380,
     {"BISHOP positional table sum .... | white |  -0.16 |",
      "endgame bishop advantage .... | white |  +0.10 |"},
     {"fianchettoed", "bishop mobility"}},
    // Two bishops in an endgame: pair +25, +20; mobility d2 8 (e1 is its own king), e2 9.
    // White -64 + 17 + 45 = -2.   600 - 2 + 64 = 662
    {"7k/8/8/8/8/8/3BB3/4K3 b - -",
     -1,
     662,
     {"bishop pair .... | white |  +0.25 |", "endgame bishop advantage .... | white |  +0.20 |",
      "bishop mobility (d2) | white |  +0.08 |", "bishop mobility (e2) | white |  +0.09 |"},
     {"BISHOP positional table sum"}},
    // Queen out while the g1 knight is at home: -17. Black faces a queen: -129 in full.
    // White -64 + 10 - 8 + 8 - 17 = -71; black -129 + 10 = -119.   1200 - 71 + 119 = 1248
    {"7k/8/8/8/8/8/4Q3/6NK b - -",
     -1,
     1248,
     {"too early developed queen (e2) | white |  -0.17 |",
      "total kingside danger .... | black |  +1.29 |",
      "QUEEN positional table sum .... | white |  +0.08 |"},
     {"mitigation .... | black"}},
    // Trojan horse: white rook and queen, no h-pawn: black's kingside 16 + 50 = 66 -> 200.
    // The rook on b1 keeps the queen "too early"; queen table a1 -10.
    // White -54 + 20 - 17 - 10 = -61; black -200 + 23 = -177.   1400 - 61 + 177 = 1516
    {"6k1/8/8/8/8/8/8/QR5K b - -",
     -1,
     1516,
     {"trojan horse mate threat [KS] | black |  50 kd |",
      "total kingside danger .... | black |  +2.00 |",
      "too early developed queen (a1) | white |  -0.17 |",
      "rook on open line (b1) | white |  +0.20 |"},
     {}},
    // Bishop c1 caged by b2 and d2 with c2 empty: -12, mobility 0. b2, d2 isolated -20,
    // passed +2, tables -6 + 5. Kings -64 + 10 each (opening).
    // White -54 - 37 - 8 - 12 = -111; black -54.   500 - 111 + 54 = 443
    {"7k/8/8/8/8/8/1P1P4/2B4K b - -",
     -1,
     443,
     {"bishop caged on baseline (c1) | white |  -0.12 |"},
     {"bishop mobility", "twin"}},
    // Only b2 beside it: no cage; mobility 5 along d2-h6. b2 -24.
    // White -54 - 24 - 8 + 5 = -81; black -54.   400 - 81 + 54 = 373
    {"7k/8/8/8/8/8/1P6/2B4K b - -",
     -1,
     373,
     {"bishop mobility (c1) | white |  +0.05 |"},
     {"bishop caged"}},
    // With a pawn on c2 as well: no cage. Pawns passed +2 each, tables -6 + 4 + 5.
    // White -54 + 9 - 8 = -53; black -54.   600 - 53 + 54 = 601
    {"7k/8/8/8/8/8/1PPP4/2B4K b - -",
     -1,
     601,
     {"passed pawn (c2) | white |  +0.02 |", "half-open line(s) [QS] | black |   6 kd |"},
     {"bishop caged", "isolated"}},
};

std::string Report(Position& p, int& score) {
    BeginCapture();
    score = Evaluate(p, 1);
    return EndCapture();
}

TEST(Evaluate, HandWorkedPositions) {
    for (const HandCase& c : handCases) {
        SCOPED_TRACE(c.fen);
        Place(pos, c.fen, 60, c.whiteStart);
        int score = 0;
        const std::string report = Report(pos, score);
        EXPECT_EQ(score, pos.sideToMove == White ? -c.total : c.total);
        char overall[64];
        std::snprintf(overall, sizeof overall, "overall balance .... |  both | %+6.2f |\n",
                      c.total / 100.0);
        EXPECT_NE(report.find(overall), std::string::npos) << report;
        for (const char* line : c.lines)
            EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
        for (const char* text : c.absent)
            EXPECT_EQ(report.find(text), std::string::npos) << text << "\n" << report;
        SwitchSides(pos); // only the point of view changes
        EXPECT_EQ(Evaluate(pos, 0), pos.sideToMove == White ? -c.total : c.total);
    }
}

// A report row reduced to what the colour mirror must preserve: the mirrored twin of a
// row has the other colour, the square on the mirrored rank and the negated value
// (danger points are not negated).
std::string MirroredKey(const std::string& line) {
    const auto swapColour = [](std::string colour) {
        return colour == "white"   ? std::string("black")
               : colour == "black" ? std::string("white")
                                   : colour;
    };
    // Headers and the material rows name a colour in their text.
    std::string text = line;
    for (const auto& [from, to] : {std::pair{"WHITE", "BLACK"}, std::pair{"BLACK", "WHITE"},
                                   std::pair{"white material", "black material"},
                                   std::pair{"black material", "white material"}})
        if (size_t at = line.find(from); at != std::string::npos && at < 36) {
            text.replace(at, std::strlen(from), to);
            break;
        }
    if (line.find("-----------+") != std::string::npos) return text;
    std::string label = text.substr(2, 34);
    std::string where = line.substr(37, 4);
    std::string colour = line.substr(44, 5);
    colour.erase(0, colour.find_first_not_of(' '));
    std::string value = line.substr(52);
    if (where[0] == '(') where[2] = char('1' + '8' - where[2]);
    if (where[0] == '[') return label + where + swapColour(colour) + value;
    const long centi = std::lround(std::stod(value) * 100);
    return label + where + swapColour(colour) + std::to_string(-centi);
}

std::string Key(const std::string& line) {
    if (line.rfind("          ", 0) == 0 && line.find("-----------+") != std::string::npos)
        return line;
    std::string label = line.substr(2, 34);
    std::string where = line.substr(37, 4);
    std::string colour = line.substr(44, 5);
    colour.erase(0, colour.find_first_not_of(' '));
    std::string value = line.substr(52);
    if (where[0] == '[') return label + where + colour + value;
    return label + where + colour + std::to_string(std::lround(std::stod(value) * 100));
}

std::vector<std::string> Keys(const std::string& report, bool mirrored) {
    std::vector<std::string> keys;
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);)
        keys.push_back(mirrored ? MirroredKey(line) : Key(line));
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Random placements, not necessarily reachable, add combinations of terms that games
// rarely show; the evaluation is defined for any board with two kings.
void RandomPlacement(std::mt19937& rng, Position& p) {
    NewGame(p);
    std::memset(p.board, 0, sizeof p.board);
    const auto below = [&](int n) { return int(rng() % unsigned(n)); };
    const auto emptySquare = [&](int lowRank, int highRank) {
        for (;;) {
            const int s = 8 * (lowRank + below(highRank - lowRank + 1)) + below(8);
            if (!p.board[s]) return s;
        }
    };
    p.board[emptySquare(0, 7)] = King;
    p.board[emptySquare(0, 7)] = -King;
    const int pieces = below(28);
    static constexpr int types[] = {Pawn, Pawn, Pawn, Pawn, Knight, Bishop, Rook, Queen};
    for (int i = 0; i < pieces; ++i) {
        const int type = types[below(8)];
        const int s = type == Pawn ? emptySquare(1, 6) : emptySquare(0, 7);
        p.board[s] = int8_t(below(2) ? type : -type);
    }
    p.sideToMove = int8_t(below(2));
    for (int c = 0; c < 2; ++c) {
        p.alreadyMoved[c] = int8_t(below(4));
        p.startAlreadyMoved[c] = below(4);
    }
    p.gamePly = below(120);
    p.searchPly = 1 + below(20);
    SetupPosition(p);
}

// Evaluates pos and its colour mirror, with and without the report, and checks that
// they agree and that nothing but the phase and the deepest ply is written.
void CheckAgainstMirror(Position& p) {
    MirrorColours(p, mirror);
    p.selDepth = mirror.selDepth = 0;

    static Position before;
    before = p;
    BeginCapture();
    const int quiet = Evaluate(p, 0);
    ASSERT_EQ(EndCapture(), "");
    int loud = 0;
    const std::string report = Report(p, loud);
    ASSERT_EQ(loud, quiet);
    before.gamePhase = p.gamePhase;
    before.selDepth = p.selDepth;
    ASSERT_EQ(std::memcmp(&before, &p, sizeof p), 0);
    ASSERT_EQ(p.selDepth, p.searchPly);

    int mirroredScore = 0;
    const std::string mirroredReport = Report(mirror, mirroredScore);
    ASSERT_EQ(mirroredScore, quiet) << report << mirroredReport;
    ASSERT_EQ(Keys(report, true), Keys(mirroredReport, false)) << report << mirroredReport;
}

#if VOSSIK_CHECKS
constexpr int gameCount = 4, placementCount = 100;
#else
constexpr int gameCount = 40, placementCount = 1500;
#endif

TEST(Evaluate, MirrorOfFixedPositions) {
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
        "r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - -",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
        "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ -",
        "2kr3r/ppp2ppp/2n5/2b1q3/4P1b1/2N2N2/PPP1QPPP/R1B2RK1 b - -",
        "6k1/5ppp/8/8/8/8/1r3PPP/3R2K1 w - -",
        "4k3/1P6/8/8/8/8/6p1/4K3 b - -",
    };
    for (int i = 0; i < int(std::size(fens)); ++i) {
        SCOPED_TRACE(fens[i]);
        Place(pos, fens[i], i % 2 ? 20 : 70, i % 3 ? -1 : 0);
        CheckAgainstMirror(pos);
    }
}

TEST(Evaluate, MirrorOfRandomGames) {
    std::mt19937 rng(2024);
    int checked = 0;
    for (int game = 0; game < gameCount; ++game) {
        NewGame(pos);
        int8_t rootAlreadyMoved[2] = {0, 0}; // as at a search root two plies back
        for (int ply = 0; ply < 120; ++ply) {
            Move legal[MaxMoves];
            const int count = LegalMoves(pos, legal, DropKingCaptures);
            if (count == 0) break;
            if (ply % 2 == 0) std::memcpy(rootAlreadyMoved, pos.alreadyMoved, 2);
            DoMove(pos, legal[rng() % unsigned(count)], pos.history[pos.gamePly]);
            PassGameMove(pos);
            pos.startAlreadyMoved[White] = rootAlreadyMoved[White];
            pos.startAlreadyMoved[Black] = rootAlreadyMoved[Black];
            SCOPED_TRACE(game * 1000 + ply);
            CheckAgainstMirror(pos);
            if (HasFatalFailure()) return;
            ++checked;
        }
    }
    EXPECT_GT(checked, gameCount * 20); // the games really were played
}

TEST(Evaluate, MirrorOfRandomPlacements) {
    std::mt19937 rng(4048);
    for (int i = 0; i < placementCount; ++i) {
        SCOPED_TRACE(i);
        RandomPlacement(rng, pos);
        CheckAgainstMirror(pos);
        if (HasFatalFailure()) return;
    }
}

TEST(Evaluate, SelDepthKeepsTheDeepestPly) {
    NewGame(pos);
    pos.selDepth = 3;
    pos.searchPly = 7;
    Evaluate(pos, 0);
    EXPECT_EQ(pos.selDepth, 7);
    pos.searchPly = 2;
    Evaluate(pos, 0);
    EXPECT_EQ(pos.selDepth, 7);
}

// The quiet evaluation may remember pawn terms; a changed pawn row must not leave it stale.
TEST(Evaluate, PawnRowChangeReachesTheQuietEvaluation) {
    Place(pos, "4k3/8/8/3P4/8/8/6P1/4K3 w - - 0 1");
    const int before = Evaluate(pos, 0);
    const int32_t saved = EngineSettings[RowPassedPawnBonus + 4];
    StoreSetting(RowPassedPawnBonus + 4, saved + 37);
    const int quiet = Evaluate(pos, 0);
    BeginCapture();
    const int reported = Evaluate(pos, 1);
    EndCapture();
    StoreSetting(RowPassedPawnBonus + 4, saved);
    EXPECT_EQ(quiet, reported);
    // d5 is passed on relative rank 4; the score is seen by Black, the side not to move
    EXPECT_EQ(quiet, before - 37);
    EXPECT_EQ(Evaluate(pos, 0), before);
}

// The quiet evaluation keeps each wing's danger points too; a changed danger row must
// reach it as it reaches the report, which adds the rows up afresh.
TEST(Evaluate, DangerRowChangeReachesTheQuietEvaluation) {
    // Kings on e1 and e8 count their kingside: for white the f- and h-file open and g3
    // one step up, for black the same two open files and the g-file half-open.
    Place(pos, "4k3/8/8/3P4/8/6P1/8/4K3 w - - 0 1");
    const int before = Evaluate(pos, 0);
    const struct {
        int index;
        int32_t change;
    } rows[] = {
        {RowOpenLineDanger + 2, 7}, {RowHalfOpenLineDanger + 1, 5}, {RowSidePawnDanger + 1, 3}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.index);
        const int32_t saved = EngineSettings[row.index];
        StoreSetting(row.index, saved + row.change);
        const int quiet = Evaluate(pos, 0);
        BeginCapture();
        const int reported = Evaluate(pos, 1);
        EndCapture();
        StoreSetting(row.index, saved);
        EXPECT_EQ(quiet, reported);
        EXPECT_NE(quiet, before); // the row does count here
        EXPECT_EQ(Evaluate(pos, 0), before);
    }
}

} // namespace
