// The search: draw rules, mate and stalemate scores, the extension, limits, the
// aspiration windows, whole searches through Think, reports and the array guards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "board/tables.h"
#include "frontend/bench.h"
#include "frontend/frontend.h"
#include "frontend/report.h"
#include "movegen/generate.h"
#include "search/hash.h"
#include "search/search.h"
#include "search/selective.h"
#include "support/fixture.h"

namespace {

// Runs the search as single nodes through AlphaBeta and Quiescence and as a whole through Think,
// and reads the outcome from scores, position fields, table entries and captured output. Load sets
// up a root for Think; LoadNode sets up an inner node, with the turn still on the side that just
// moved. Table entries are kept under the key of the side to move at the node, so tests switch
// sides before they look one up. Mode, limit, reports and table are globals, which SetUp resets
// before each test.
const char* const FoolsMate = "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3";
const char* const Stalemate = "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1";
const char* const MateInOneWhite = "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1";
const char* const MateInOneBlack = "3r2k1/8/8/8/8/8/5PPP/6K1 b - - 0 1";
const char* const MateInTwo = "r1b2k1r/ppp1bppp/8/1B1Q4/5q2/2P5/PPP2PPP/R3R1K1 w - - 1 1";
const char* const StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const char* const Kiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

bool Contains(const std::vector<Move>& moves, Move m) {
    for (Move x : moves)
        if (x == m) return true;
    return false;
}

class SearchTest : public testing::Test {
  protected:
    void SetUp() override {
        pos = std::make_unique<Position>();
        NewGame(*pos);
        // The table belongs to the full-width search, even after a selective test.
        selectiveSearch = 0;
        // Follows the flag it goes by and precedes the clear, so the table that gets emptied is
        // the one the test will use.
        MatchTableToSearch();
        ClearHash();
        uciMode = 0;
        searchReports = 0;
        // A search that hits its limit leaves this at 0, and the tests that call AlphaBeta
        // directly need it at 1.
        searchRunning = 1;
        searchMode = SearchNone;
        searchLimit = 0;
        pollCounter = 0;
        savedSettings[0] = EngineSettings[SettingFirstAspirationWindow];
        savedSettings[1] = EngineSettings[SettingSecondAspirationWindow];
    }
    void TearDown() override {
        searchReports = 1;
        uciMode = 0;
        EngineSettings[SettingFirstAspirationWindow] = savedSettings[0];
        EngineSettings[SettingSecondAspirationWindow] = savedSettings[1];
    }
    // The reference is to the fixture's one position, so a second Load also changes what an
    // earlier reference shows.
    Position& Load(const std::string& fen) {
        NewGame(*pos);
        SetFen(*pos, fen);
        return *pos;
    }
    // A node is entered with the move that led to it made but not passed.
    Position& LoadNode(const std::string& fen, int ply) {
        Load(fen);
        // The FEN names the side to move at the node; this turns it back to the mover, since the
        // search passes the turn itself on entry. The node then lies one ply beyond searchPly.
        SwitchSides(*pos);
        pos->searchPly = ply;
        return *pos;
    }
    // The table entry of the position with the side to move as it stands.
    const HashEntry& Entry() { return hashTable[pos->hashKey % uint64_t(hashEntries)]; }
    void PlayGameMove(Move m) {
        // The record goes into the game history rather than a local, so the move counts as played
        // and its position can be repeated later.
        DoMove(*pos, m, pos->history[pos->gamePly]);
        PassGameMove(*pos);
    }
    std::unique_ptr<Position> pos;
    int savedSettings[2];
};

TEST_F(SearchTest, DrawRules) {
    struct {
        const char* fen;
        int code;
    } cases[] = {
        {"8/8/3k4/8/8/2BK4/8/6n1 w - - 0 1", DrawMaterial}, // bishop against knight
        {"8/8/3k4/8/8/3K4/8/8 b - - 0 1", DrawMaterial},    // bare kings
        {"8/8/3k4/8/8/3K4/8/5NN1 w - - 0 1", 0},            // two knights: 600
        {"8/8/3k4/8/8/3K4/4P3/8 w - - 0 1", 0},             // a pawn
        {"8/8/3k4/8/8/3K4/4R3/8 w - - 99 80", 0},           // one ply short
        {"8/8/3k4/8/8/3K4/4R3/8 w - - 100 80", DrawFiftyMoves},
    };
    for (const auto& c : cases) {
        Position& p = Load(c.fen);
        p.gameState = GameOn;
        // A marker: IsDraw may write the score only when it finds a draw.
        int score = 55;
        EXPECT_EQ(IsDraw(p, score, 0), c.code ? 1 : 0) << c.fen;
        EXPECT_EQ(score, c.code ? 0 : 55) << c.fen;
        EXPECT_EQ(p.gameState, GameOn) << c.fen << ": recorded without the flag";
        IsDraw(p, score, 1);
        // With the flag set the reason is recorded. The rows without a draw expect 0 here, which
        // relies on GameOn being 0.
        EXPECT_EQ(p.gameState, c.code) << c.fen;
    }
}

TEST_F(SearchTest, ThirdRepetitionIsADrawBeforeTheTableIsAsked) {
    const Move out = MakeMove(Knight, G1, F3, MoveNormal),
               in = MakeMove(Knight, F3, G1, MoveNormal);
    const Move blackOut = MakeMove(Knight, G8, F6, MoveNormal);
    const Move blackIn = MakeMove(Knight, F6, G8, MoveNormal);
    // Each cycle of four knight moves returns to the start position. After one cycle Ng1-f3 gives
    // its position for the second time, which is no draw; after two cycles for the third time,
    // which is.
    for (int cycles : {1, 2}) {
        NewGame(*pos);
        ClearHash();
        for (int i = 0; i < cycles; ++i)
            for (Move m : {out, blackOut, in, blackIn}) PlayGameMove(m);
        // Ng1-f3 once more, as the search makes it: the position after it is on the
        // board for the second or the third time.
        UndoRecord undo;
        DoMove(*pos, out, undo);
        SwitchSides(*pos);
        // Bait: an exact 77 at depth 10 would answer the depth 3 search below. It is stored with
        // the turn passed, under the key the node will look up, and the turn is then given back.
        StoreHash(*pos, 77, 10, BoundExact, 0);
        SwitchSides(*pos);
        int score = 1;
        EXPECT_EQ(IsDraw(*pos, score, 0), cycles == 2) << cycles;
        pos->nodeCount = 0;
        // The repeated position has to score 0 although the table holds 77, so the draw test must
        // run before the probe. With one cycle the 77 comes through, which shows that the bait
        // works.
        EXPECT_EQ(AlphaBeta(*pos, -1000, 1000, 3), cycles == 2 ? 0 : 77) << cycles;
        EXPECT_EQ(pos->nodeCount, 1);
        UndoMove(*pos, undo);
    }
}

TEST_F(SearchTest, MateScoresCountThePly) {
    // The mated side scores -32767 plus the ply of its node, and that node lies one beyond the ply
    // given here: ply 1 gives -32765 and ply 2 gives -32764. With alpha at -100 the mate score
    // falls below the window and alpha itself comes back.
    struct {
        const char* what;
        bool quiescence;
        int ply, alpha, expected;
    } cases[] = {
        {"alpha-beta node at ply 2", false, 1, -32767, -32765},
        {"alpha-beta node at ply 3", false, 2, -32767, -32764},
        {"alpha above the mate score stands", false, 1, -100, -100},
        {"quiescence node in check at ply 3", true, 2, -32767, -32764},
    };
    for (const auto& c : cases) {
        // All rows use the same position, so an entry from the row before would answer this one.
        ClearHash();
        Position& p = LoadNode(FoolsMate, c.ply);
        const int score =
            c.quiescence ? Quiescence(p, c.alpha, 100) : AlphaBeta(p, c.alpha, 100, 1);
        EXPECT_EQ(score, c.expected) << c.what;
        EXPECT_EQ(p.searchPly, c.ply) << c.what;
        SwitchSides(p);
        int stored = 0;
        Move move = 0;
        if (c.expected < -30000) {
            // Kept with depth 0 and the first illegal move, which no depth may use.
            EXPECT_EQ(ProbeHash(p, 0, 0, 0, stored, move), BoundExact) << c.what;
            EXPECT_EQ(stored, c.expected) << c.what;
            // A mated side has no legal move, so the stored move can be looked for only in the
            // pseudo-legal list.
            Move list[MaxMoves];
            const int n = GenerateN(p, list, GenerateAP(p, list, 0));
            EXPECT_TRUE(Contains(std::vector<Move>(list, list + n), move)) << c.what;
            EXPECT_EQ(ProbeHash(p, 1, 0, 0, stored, move), 0) << c.what;
        } else {
            // A result at alpha is stored as an upper bound, with no move because none raised
            // alpha.
            EXPECT_EQ(ProbeHash(p, 0, -100, 100, stored, move), BoundUpper) << c.what;
            EXPECT_EQ(move, 0u) << c.what;
        }
    }
}

TEST_F(SearchTest, StalemateScoresZeroAndStoresNothing) {
    // The first window holds 0 and the second lies wholly below it; both must return 0, so a
    // stalemate is not clipped to beta.
    const int windows[][2] = {{-500, 500}, {-50, -20}};
    for (const auto& w : windows) {
        ClearHash();
        Position& p = LoadNode(Stalemate, 1);
        EXPECT_EQ(AlphaBeta(p, w[0], w[1], 2), 0);
        SwitchSides(p);
        // StoreHash drops zero scores, so the cleared slot must not carry this key.
        EXPECT_NE(EntryKey(Entry()), p.hashKey);
    }
}

TEST_F(SearchTest, PawnOntoTheSeventhIsSearchedTwoPliesDeeper) {
    // The parent is searched at depth 1, so a child normally gets depth 0. A pawn reaching its
    // seventh rank adds two plies, 1 - 1 + 2 = 2, by push or capture and for both colours. The
    // last row stops on the sixth and stays at 0.
    struct {
        const char* fen;
        Move move;
        int childDepth;
    } cases[] = {
        {"k7/8/4P3/8/8/8/8/K7 w - - 0 1", MakeMove(Pawn, E6, E7, MoveNormal), 2},
        {"k7/3n4/4P3/8/8/8/8/K7 w - - 0 1", MakeMove(Pawn, E6, D7, MoveNormal, 0, Knight), 2},
        {"k7/8/8/8/8/4p3/8/K7 b - - 0 1", MakeMove(Pawn, E3, E2, MoveNormal), 2},
        {"k7/8/8/4P3/8/8/8/K7 w - - 0 1", MakeMove(Pawn, E5, E6, MoveNormal), 0},
    };
    for (const auto& c : cases) {
        ClearHash();
        Position& p = LoadNode(c.fen, 1);
        AlphaBeta(p, -MateScore, MateScore, 1);
        SwitchSides(p);
        // The node under test lies at ply 2, so the move is made from the ply at which the search
        // made it.
        p.searchPly = 2;
        UndoRecord undo;
        DoMove(p, c.move, undo);
        SwitchSides(p);
        // Stops here on a foreign key, because the depth read next would belong to another
        // position.
        ASSERT_EQ(EntryKey(Entry()), p.hashKey) << c.fen;
        // The depth is the top part of the data word, from bit 48 up.
        EXPECT_EQ(int(Entry().data >> 48), c.childDepth) << c.fen;
        SwitchSides(p);
        UndoMove(p, undo);
    }
}

TEST_F(SearchTest, NodeLimitStopsAtTheLimit) {
    Position& p = Load(StartFen);
    // Taken before Think, for the last check of this test, where the search is cut short.
    const Move firstLegal = LegalMoves(p).front();
    Think(p, {SearchNodes, 1000});
    // An exact match, so the limit has to be tested at every node and not at intervals.
    EXPECT_EQ(p.nodeCount, 1000);
    EXPECT_EQ(searchRunning, 0);
    EXPECT_TRUE(Contains(LegalMoves(p), Move(p.bestRootMove)));
    EXPECT_EQ(p.searchPly, 1);

    // The node entered as the limit returns 0 at once.
    Position& q = LoadNode(Kiwipete, 1);
    searchRunning = 1;
    searchMode = SearchNodes;
    // Entering the node raises the count from 41 to 42, which is the limit. The 0 returned lies
    // outside the window of -300 to -200, so it comes from the stop and not from a bound.
    q.nodeCount = 41;
    searchLimit = 42;
    EXPECT_EQ(AlphaBeta(q, -300, -200, 4), 0);
    EXPECT_EQ(q.nodeCount, 42);
    EXPECT_EQ(searchRunning, 0);

    // Stopped inside depth 1: the first legal move stands.
    Load(StartFen);
    // Three nodes cannot cover the 20 moves of the start position, so depth 1 stays unfinished.
    Think(*pos, {SearchNodes, 3});
    EXPECT_EQ(Move(pos->bestRootMove), firstLegal);
}

TEST_F(SearchTest, AspirationWindowsWidenInTwoSteps) {
    struct {
        // With no failure the window is the score plus and minus the first setting: 40 and 15 give
        // 25 to 55. After one failure it is the second setting on both sides of 0, whatever the
        // score: 300 and 80 give -80 to 80. From two failures on it is the full range.
        int first, second, score, failures, alpha, beta;
    } cases[] = {
        {15, 50, 40, 0, 25, 55},        {15, 50, 55, 1, -50, 50},
        {15, 50, 50, 2, -32767, 32767}, {15, 50, -900, 5, -32767, 32767},
        {30, 80, -40, 0, -70, -10},     {30, 80, 300, 1, -80, 80},
    };
    for (const auto& c : cases) {
        EngineSettings[SettingFirstAspirationWindow] = c.first;
        EngineSettings[SettingSecondAspirationWindow] = c.second;
        int alpha = 0, beta = 0;
        AspirationWindow(c.score, c.failures, alpha, beta);
        EXPECT_EQ(alpha, c.alpha) << c.score << " " << c.failures;
        EXPECT_EQ(beta, c.beta) << c.score << " " << c.failures;
    }
}

TEST_F(SearchTest, ThinkFindsMatesAndGameEnds) {
    struct {
        // The root is ply 1, so mate in one is found at ply 2 and scores 32767 - 2 = 32765, mate
        // in two 32767 - 4 = 32763, and a root already mated -32767 + 1. gameState is 1 when the
        // chosen move mates, 2 when the side to move is mated and 10 for stalemate; it stays 0
        // while play goes on. Only the stalemate row expects the running flag cleared.
        const char* fen;
        int mode, limit;
        int from, to; // -1: no move
        int gameState, running, score;
    } cases[] = {
        {MateInOneWhite, SearchDepth, 5, D1, D8, 1, 1, 32765},
        {MateInOneBlack, SearchDepth, 5, D8, D1, 1, 1, 32765},
        {MateInTwo, SearchDepth, 4, D5, D8, 0, 1, 32763},
        {FoolsMate, SearchDepth, 5, -1, -1, 2, 1, -32766},
        {Stalemate, SearchDepth, 5, -1, -1, 10, 0, 0},
    };
    for (const auto& c : cases) {
        ClearHash();
        Position& p = Load(c.fen);
        const uint64_t key = p.hashKey;
        const int score = Think(p, {c.mode, c.limit});
        EXPECT_EQ(score, c.score) << c.fen;
        EXPECT_EQ(p.gameState, c.gameState) << c.fen;
        EXPECT_EQ(searchRunning, c.running) << c.fen;
        if (c.from < 0) {
            EXPECT_EQ(p.bestRootMove, 0) << c.fen;
        } else {
            EXPECT_EQ(MoveFrom(Move(p.bestRootMove)), c.from) << c.fen;
            EXPECT_EQ(MoveTo(Move(p.bestRootMove)), c.to) << c.fen;
        }
        // Think makes and unmakes moves on the caller's position, so key and board views must come
        // back as they were.
        EXPECT_EQ(p.hashKey, key) << c.fen;
        EXPECT_TRUE(PositionIsConsistent(p)) << c.fen;
    }
}

TEST_F(SearchTest, DepthLimitBelowOneSearchesNothingButNamesALegalMove) {
    // In check: the first moves generated (Rxa8, the rook's moves) are illegal.
    Position& p = Load("r3r2k/8/8/8/8/8/8/R3K3 w - - 0 1");
    // With no iteration run there is no searched move to offer, so the fallback has to pass over
    // illegal moves by itself.
    Think(p, {SearchDepth, 0});
    EXPECT_EQ(p.nodeCount, 0);
    EXPECT_TRUE(Contains(LegalMoves(p), Move(p.bestRootMove)));
}

TEST_F(SearchTest, RandomPositionsGetLegalMoves) {
#if VOSSIK_CHECKS
    const int count = 30;
#else
    const int count = 300;
#endif
    std::mt19937 random(2024);
    for (int n = 0; n < count; ++n) {
        NewGame(*pos);
        ClearHash();
        const int plies = int(random() % 70);
        for (int i = 0; i < plies; ++i) {
            const std::vector<Move> moves = LegalMoves(*pos);
            if (moves.empty()) break;
            PlayGameMove(moves[random() % moves.size()]);
        }
        const std::vector<Move> legal = LegalMoves(*pos);
        // A finished game has no move to name, so it is left out.
        if (legal.empty()) continue;
        const uint64_t key = pos->hashKey;
        // The depth cycles through 1 to 4.
        Think(*pos, {SearchDepth, 1 + n % 4});
        ASSERT_TRUE(Contains(legal, Move(pos->bestRootMove))) << n;
        ASSERT_EQ(pos->hashKey, key) << n;
        ASSERT_EQ(pos->searchPly, 1) << n;
        ASSERT_TRUE(PositionIsConsistent(*pos)) << n;
    }
}

// A final newline adds no empty last line, so every element can be matched as a whole line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST_F(SearchTest, UciReportsDepthLinesAndCurrentMovesFromDepthThree) {
    uciMode = 1;
    searchReports = 1;
    Position& p = Load(StartFen);
    BeginCapture();
    Think(p, {SearchDepth, 3}, reportHooks);
    const std::vector<std::string> lines = Lines(EndCapture());
    EXPECT_EQ(searchRunning, 1);
    const std::regex depthLine(
        "info depth ([0-9]+) seldepth [0-9]+ score cp -?[0-9]+( lowerbound)? time [0-9]+ nodes "
        "[0-9]+ nps [0-9]+ hashfull [0-9]+ pv ([a-h][1-8][a-h][1-8] )+");
    const std::regex moveLine("info currmove [a-h][1-8][a-h][1-8] currmovenumber [0-9]+ depth 3 "
                              "seldepth [0-9]+ nps [0-9]+");
    int depthsSeen = 0, currentMoves = 0;
    for (const std::string& line : lines) {
        std::smatch m;
        if (std::regex_match(line, m, depthLine)) {
            // The counter rises inside the comparison, so depth lines have to come as 1, 2, 3,
            // with no repeat and no gap.
            EXPECT_EQ(std::stoi(m[1]), ++depthsSeen) << line;
        } else {
            EXPECT_TRUE(std::regex_match(line, moveLine)) << line;
            // Current-move lines may appear only after depth 2 was reported and before depth 3 is.
            EXPECT_EQ(depthsSeen, 2) << line;
            ++currentMoves;
        }
    }
    EXPECT_EQ(depthsSeen, 3);
    EXPECT_GE(currentMoves, 1);
}

TEST_F(SearchTest, MateReportsShowTheMateDistance) {
    // UCI: the principal variation holds the mating move and nothing after it.
    uciMode = 1;
    searchReports = 1;
    Position& p = Load(MateInOneWhite);
    BeginCapture();
    Think(p, {SearchDepth, 3}, reportHooks);
    std::string out = EndCapture();
    EXPECT_NE(out.find(" score mate 1 "), std::string::npos) << out;
    // Compares to the end of the output, so the depth 1 line must also be the last one printed.
    EXPECT_EQ(out.substr(out.find(" pv ")), " pv d1d8 \n") << out;

    // Console: banner, the mating move marked, the mate distance, the summary.
    uciMode = 0;
    // Without this the console search could answer from entries of the UCI search before it.
    ClearHash();
    Load(MateInOneWhite);
    BeginCapture();
    Think(*pos, {SearchDepth, 3}, reportHooks);
    out = EndCapture();
    EXPECT_EQ(out.find("          +-------------------------+  \n"
                       "+=========| SEARCHING WITH DEPTH 01 |=========+\n"
                       "          +-------------------------+  \n"),
              0u)
        << out;
    const std::string rook = "\u2565";
    EXPECT_NE(out.find("->  1." + rook + "d1-d8# -> #1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n\nDepth 1 completed, all other moves are inferior.\n+---"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("| Score: #1    | Best move: " + rook + "d1-d8\n+---"), std::string::npos)
        << out;
    // The limit is 3, but a mate found at depth 1 ends the deepening.
    EXPECT_EQ(out.find("DEPTH 02"), std::string::npos) << out;
}

TEST_F(SearchTest, ConsoleMoveLinesNumberTheMovesForEitherSide) {
    searchReports = 1;
    for (const char* fen :
         {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 30", "4k3/8/8/8/8/8/4P3/4K3 b - - 0 30"}) {
        ClearHash();
        Load(fen);
        BeginCapture();
        Think(*pos, {SearchDepth, 3}, reportHooks);
        const std::string out = EndCapture();
        // The score is shown from White's side: the pawn is White's.
        const std::string move = "(?:\u00B0|\u263A).{5}"; // a pawn's or a king's
        // White's move and the reply share number 30; a black move is 30 with three dots and the
        // reply is 31. The piece signs take several bytes in UTF-8 and this regex works on single
        // bytes, so they stand in an alternation instead of a bracket class.
        const std::regex moveLine(
            pos->sideToMove == White
                ? "->  30\\." + move + "  30\\.\\.\\." + move + ".* -> \\+[0-9]+\\.[0-9]{2}"
                : "->  30\\.\\.\\." + move + "  31\\." + move + ".* -> \\+[0-9]+\\.[0-9]{2}");
        int found = 0;
        for (const std::string& line : Lines(out)) found += std::regex_match(line, moveLine);
        EXPECT_GE(found, 1) << out;
    }
}

// The search prints nothing itself: what it reports reaches the hooks it was given, the
// depths in order and at the end the chosen move.
int hookDepths[8], hookDepthCount = 0;
// The hook lambdas capture nothing, so what they record has to live at namespace scope.
Move hookBestMove = 0;
TEST_F(SearchTest, SearchReportsOnlyThroughItsHooks) {
    searchReports = 1;
    for (const bool selective : {false, true}) {
        selectiveSearch = selective;
        hookDepthCount = 0;
        // No real result, so the check below fails if the hook is never called.
        hookBestMove = 1;
        SearchHooks hooks;
        hooks.depthStarted = [](int depth) {
            // The bound keeps extra calls from writing past the array.
            if (hookDepthCount < 8) hookDepths[hookDepthCount++] = depth;
        };
        hooks.bestMove = [](Position&, Move move) { hookBestMove = move; };
        Position& p = Load(MateInOneWhite);
        BeginCapture();
        Think(p, {SearchDepth, 3}, hooks);
        // Reports are switched on, yet nothing may be printed, since these hooks print nothing.
        EXPECT_EQ(EndCapture(), "") << selective;
        ASSERT_EQ(hookDepthCount, 1) << selective; // the mate ends the loop after depth 1
        EXPECT_EQ(hookDepths[0], 1);
        EXPECT_EQ(hookBestMove, Move(p.bestRootMove)) << selective;
        EXPECT_EQ(hookBestMove, MakeMove(Rook, D1, D8, MoveNormal)) << selective;

        hookDepthCount = 0;
        // No mate is near here, so all three depths have to be announced.
        Load(StartFen);
        BeginCapture();
        Think(*pos, {SearchDepth, 3}, hooks);
        EXPECT_EQ(EndCapture(), "") << selective;
        ASSERT_EQ(hookDepthCount, 3) << selective;
        for (int d = 0; d < 3; ++d) EXPECT_EQ(hookDepths[d], d + 1) << selective;
    }
    // TearDown does not reset this flag, so the test does.
    selectiveSearch = 0;
}

TEST_F(SearchTest, InnerSearchKeepsBelowThePerPlyArrays) {
    // Three plies below MaxPly, a depth 4 search with its quiescence would run past the arrays
    // unless it stops itself.
    Position& p = LoadNode(Kiwipete, MaxPly - 3);
    p.bestRootMove = 12345; // the fields behind the per-ply arrays
    p.killer2[0] = 777;
    // Anything the search prints on the way is caught and dropped.
    BeginCapture();
    AlphaBeta(p, -MateScore, MateScore, 4);
    EndCapture();
    EXPECT_EQ(p.searchPly, MaxPly - 3);
    EXPECT_EQ(p.bestRootMove, 12345);
    EXPECT_EQ(p.killer2[0], 777);
    SwitchSides(p);
    EXPECT_TRUE(PositionIsConsistent(p));
}

TEST_F(SearchTest, LineWalkStopsAtTheEndOfItsLine) {
    // Exact entries for a knight shuffle that never ends: the walk has to stop itself.
    Position& p = Load(StartFen);
    p.halfmoveClock = -1000; // keep the fifty-move rule out of the way
    const Move shuffle[4] = {
        MakeMove(Knight, G1, F3, MoveNormal), MakeMove(Knight, G8, F6, MoveNormal),
        MakeMove(Knight, F3, G1, MoveNormal), MakeMove(Knight, F6, G8, MoveNormal)};
    UndoRecord undo[4];
    for (int i = 0; i < 4; ++i) {
        DoMove(p, shuffle[i], undo[i]);
        SwitchSides(p);
        // Each position on the way gets the next move of the shuffle: after Ng1-f3 the entry says
        // Ng8-f6, and after the fourth move, back at the start, it says Ng1-f3 again, which closes
        // the ring. The scores alternate in sign because each is seen from the side to move,
        // always in White's favour.
        StoreHash(p, i % 2 ? 500 : -500, 50, BoundExact, shuffle[(i + 1) % 4]);
    }
    for (int i = 3; i >= 0; --i) {
        // Undone in reverse order, each time with the turn given back first.
        SwitchSides(p);
        UndoMove(p, undo[i]);
    }
    const uint64_t key = p.hashKey;
    Think(p, {SearchDepth, 1});
    EXPECT_EQ(Move(p.bestRootMove), shuffle[0]);
    // Over 100 moves show that the walk went round the ring many times; the next check shows that
    // it ended below the array size.
    EXPECT_GT(p.pvLength, 100);
    EXPECT_LT(p.pvLength, MaxPly);
    // The line is stored from index 1, so entries 1, 5 and 9 all hold the first move of the
    // shuffle.
    for (int j = 1; j <= p.pvLength; ++j) ASSERT_EQ(Move(p.pvMoves[j]), shuffle[(j - 1) % 4]) << j;
    EXPECT_EQ(p.hashKey, key);
    EXPECT_EQ(p.searchPly, 1);
    EXPECT_TRUE(PositionIsConsistent(p));
}

// The figure of `vossik-bench 5`, with that tool's keys and hash size. A shallow run first
// leaves killers, root scores and hash entries behind, which the bench must clear.
TEST_F(SearchTest, BenchSignatureIsPinned) {
    // The seed has to be set before InitHashKeys, because keys and table size decide which entries
    // collide and with that how many nodes are searched.
    std::srand(20240601);
    InitHashKeys();
    ASSERT_TRUE(AllocHash(32));
    searchReports = 1;
    // The result is unused: this run is there to dirty the position and the table.
    RunBench(*pos, 2, 0);
    const int64_t nodes = RunBench(*pos, 5, 0);
    const int reports = searchReports;
    // Keys and table size are put back before the results are judged, so a wrong figure does not
    // disturb later tests.
    std::srand(12345); // the keys and table the other tests were built with
    InitHashKeys();
    ASSERT_TRUE(AllocHash(8));
    // Any change that alters the searched tree, in move order, pruning or evaluation, moves this
    // number. After an intended change it has to be measured anew.
    EXPECT_EQ(nodes, 6711703);
    EXPECT_EQ(reports, 1); // restored to what it was
}

} // namespace
