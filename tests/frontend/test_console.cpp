// The console dialect driven line by line: diagram, dot commands, the human's move, the
// take-back, game ends and the engine's reply.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "eval/network.h"
#include "frontend/frontend.h"
#include "search/selective.h"
#include "support/fixture.h"

namespace {

const std::string border = "+---+---+---+---+---+---+---+---+\n";
// An empty rank up to the blank before its number; the tests append the digit and the newline.
const std::string empty = "|   |   |   |   |   |   |   |   | ";

// Drives HandleLine() on a position of its own and reads back what it printed. Part of the
// console's state is global (dialect, settings, count of moves played), so SetUp() and TearDown()
// put it in order around each test.
struct Console : testing::Test {
    std::unique_ptr<Position> pos = std::make_unique<Position>();
    void SetUp() override {
        NewGame(*pos);
        gamePliesPlayed = 0;
        uciMode = 0;
        // Shallow replies keep the tests quick; the help test also expects this 2 in its text.
        EngineSettings[SettingConsoleDepth] = 2;
        EngineSettings[SettingKeepRunning] = 1;
        ResetConsole();
    }
    void TearDown() override {
        EngineSettings[SettingConsoleDepth] = 5;
        EngineSettings[SettingKeepRunning] = 1;
        uciMode = 0;
    }
    // The engine's reply is part of the returned text: when HandleLine() returns, the search is
    // over and the reply stands on the board.
    std::string Line(const char* line) {
        BeginCapture();
        HandleLine(*pos, line);
        return EndCapture();
    }
    std::string Board() {
        BeginCapture();
        ShowBoard(*pos);
        return EndCapture();
    }
    // Game moves as the UCI position command makes them.
    void Play(const char* text) {
        // ParseMove() gives 0 for text that names no move. A failed ASSERT leaves only Play(), and
        // the calling test goes on.
        const Move move = ParseMove(*pos, text);
        ASSERT_NE(move, 0u) << text;
        // The undo record goes into the history slot of the ply before the move; the reference is
        // bound before DoMove() changes the position.
        DoMove(*pos, move, pos->history[pos->gamePly]);
        PassGameMove(*pos);
        // Counted by hand because the move does not pass through HandleLine(). The take-back tests
        // need the count to tell moves of this game from earlier ply numbers.
        gamePliesPlayed += 1;
    }
    std::unique_ptr<Position> Copy() const {
        auto copy = std::make_unique<Position>();
        std::memcpy(copy.get(), pos.get(), sizeof(Position));
        return copy;
    }
    // Compares the game and leaves out the search's tables: a reply fills rootScores, and taking
    // the moves back need not clear them. Tests that care about those tables compare them
    // separately.
    bool SameGame(const Position& other) const {
        return pos->hashKey == other.hashKey && pos->moveNumber == other.moveNumber &&
               pos->gamePly == other.gamePly && pos->sideToMove == other.sideToMove &&
               !std::memcmp(pos->board, other.board, sizeof other.board);
    }
};

TEST_F(Console, DiagramWithCheckBoxAndPrompt) {
    // The rook on e2 checks the king on e1. In the diagram parentheses mark Black's pieces; the
    // glyph is the same for both colours.
    SetFen(*pos, "4k3/8/8/8/8/8/4r3/4K2R w K - 0 12");
    const std::string box = "      +===================+\n"
                            "      | ! ! C H E C K ! ! |\n"
                            "      +===================+\n";
    const std::string expected =
        "\n" + border + "|   |   |   |   |(\u263A)|   |   |   | 8\n" + border + empty + "7\n" +
        border + empty + "6\n" + border + empty + "5\n" + border + empty + "4\n" + border + empty +
        "3\n" + border + "|   |   |   |   |(\u2565)|   |   |   | 2\n" + border +
        "|   |   |   |   | \u263A |   |   | \u2565 | 1\n" + border +
        "  a   b   c   d   e   f   g   h  \n\n" + box + "\n\n12. (white)> ";
    EXPECT_EQ(Board(), expected);
    // The same board with Black to move: e1 is still attacked, but the box speaks for the side to
    // move, whose king on e8 is not in check.
    SetFen(*pos, "4k3/8/8/8/8/8/4r3/4K2R b K - 0 12");
    const std::string black = Board();
    EXPECT_EQ(black.find("C H E C K"), std::string::npos);
    EXPECT_TRUE(black.ends_with("\n\n\n12... (black)> "));
}

TEST_F(Console, SearchDepthCommand) {
    // The pattern's \d+ stands for the source line in the report, so edits to the console code do
    // not break the test. "Stays 7" relies on the first case below having set 7; the order of the
    // cases matters.
    const std::string refused = R"(Error in console\(\d+\): The search depth is 1 to 9, e\.g\. )"
                                R"(\.l5; it stays 7\.)";
    // The depth is exactly one digit from 1 to 9: "10" and "9x" are refused whole, not read as 1
    // or 9.
    const std::pair<const char*, std::string> cases[] = {
        {".l7", "New search depth: 7"},
        {".l0", refused},
        {".l", refused},
        {".lx", refused},
        {".l9x", refused},
        {".l10", refused},
    };
    for (const auto& [line, shown] : cases) {
        const std::string out = Line(line);
        EXPECT_TRUE(std::regex_match(out, std::regex(shown))) << line << ": " << out;
        EXPECT_EQ(EngineSettings[SettingConsoleDepth], 7) << line;
    }
}

TEST_F(Console, OtherLinesChangeNothingOrQuit) {
    const auto before = Copy();
    // A line that is no command and names no possible move, such as "e3e4" from the empty e3,
    // prints nothing; only dot commands are answered with an error.
    const std::pair<const char*, std::string> cases[] = {
        {".x", R"(Error in console\(\d+\): Unknown command '\.x'; \.\? lists the commands\.)"},
        {".", R"(Error in console\(\d+\): Unknown command '\.'; \.\? lists the commands\.)"},
        {"maro", ""},
        {"", ""},
        {"e3e4", ""},
        {".u", R"(Error in console\(\d+\): Nothing to take back\.)"},
    };
    for (const auto& [line, shown] : cases) {
        const std::string out = Line(line);
        EXPECT_TRUE(std::regex_match(out, std::regex(shown))) << line << ": " << out;
        EXPECT_TRUE(SameGame(*before)) << line;
    }
    // Quitting is a flag that ends the caller's loop, not an exit, so the test goes on and
    // TearDown() sets the flag again.
    EXPECT_EQ(Line(".q"), "");
    EXPECT_EQ(EngineSettings[SettingKeepRunning], 0);
}

TEST_F(Console, MoveIntoCheckIsTakenBack) {
    // The piece letter may be German: L is the bishop. It shields e1 from the rook on e7, so
    // leaving the file exposes the king. In the second case the rook on a1 attacks along the rank
    // through e1, so f1 is no escape.
    const std::pair<const char*, const char*> cases[] = {
        {"4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", "Ld3"}, // pinned
        {"4k3/8/8/8/8/8/8/r3K3 w - - 0 1", "Kf1"},    // stays in check
    };
    for (const auto& [fen, move] : cases) {
        SetFen(*pos, fen);
        const auto before = Copy();
        EXPECT_EQ(Line(move), "illegal move, you're in check!") << move;
        EXPECT_TRUE(SameGame(*before)) << move;
        // SameGame() compares a few fields; this catches damage in the rest of the position that
        // they would not show.
        EXPECT_TRUE(PositionIsConsistent(*pos));
    }
}

TEST_F(Console, TakeBackStaysInsideThisGame) {
    const auto start = Copy();
    Play("e4");
    Play("e5");
    // One take-back undoes two half-moves, the engine's reply and the person's move, so the same
    // side is to move again.
    EXPECT_EQ(Line(".u"), "");
    EXPECT_TRUE(SameGame(*start));
    EXPECT_TRUE(PositionIsConsistent(*pos));
    EXPECT_TRUE(Board().ends_with("\n1. (white)> "));

    // A game set up at move 20 has nothing behind it to take back.
    SetFen(*pos, "4k3/8/8/8/8/8/4P3/4K3 w - - 0 20");
    const auto set = Copy();
    Line(".u");
    EXPECT_TRUE(SameGame(*set));
    Play("e4");
    Play("Kd7");
    Play("e5");
    Play("Ke6");
    // Four half-moves were played, so two take-backs reach the set-up position and the third must
    // leave it alone.
    Line(".u");
    Line(".u");
    EXPECT_TRUE(SameGame(*set));
    Line(".u");
    EXPECT_TRUE(SameGame(*set));
}

TEST_F(Console, FullHistoryRefusesTheMove) {
    SetFen(*pos, "4k3/8/8/8/8/8/4P3/4K3 b - - 0 1");
    // Move number and ply are set together, since the ply follows from the number and the colour;
    // a game of that length need not be played out.
    pos->moveNumber = MaxGamePlies / 2;
    pos->gamePly = GamePlyOf(pos->moveNumber, Black);
    const auto before = Copy();
    const std::string out = Line("Kd7");
    // The dot does not match a newline and the whole output must match, so this also proves that
    // no engine reply followed.
    EXPECT_TRUE(std::regex_match(out, std::regex(R"(Error in console\(\d+\): .*too long.*)")))
        << out;
    EXPECT_TRUE(SameGame(*before));
}

TEST_F(Console, DrawByMaterialEndsTheGameBeforeTheEngineSearches) {
    // The king takes Black's last piece, the knight, which leaves king and bishop against king.
    // The exact text shows that neither a search report nor, unlike after a mate, a final board is
    // printed.
    SetFen(*pos, "4k3/8/8/8/8/8/3n4/4K2B w - - 0 30");
    EXPECT_EQ(Line("Kxd2"), "\nThis Game ends in a draw for lack of mating material!"
                            "\n\n\n\nLet's play another game!");
    // By the time the line returns the next game is set up, so the position equals a new one and
    // not the drawn one.
    auto fresh = std::make_unique<Position>();
    NewGame(*fresh);
    EXPECT_TRUE(SameGame(*fresh));
    EXPECT_EQ(gamePliesPlayed, 0);
}

TEST_F(Console, EngineRepliesAndTheReplyCanBeTakenBack) {
    const auto start = Copy();
    const std::string out = Line("e2e4");
    // The pattern is anchored at the end: the reply is the last thing printed, with no diagram or
    // prompt after it.
    EXPECT_TRUE(std::regex_search(out, std::regex("      \\|--> My move: [^\n]+\n$"))) << out;
    EXPECT_EQ(pos->moveNumber, 2);
    EXPECT_EQ(pos->sideToMove, White);
    // Both the person's move and the reply count, which is what lets the single ".u" below restore
    // the start.
    EXPECT_EQ(gamePliesPlayed, 2);
    EXPECT_TRUE(PositionIsConsistent(*pos));
    Line(".u");
    EXPECT_TRUE(SameGame(*start));
}

// The reply's depth goes to the search as a number, whatever its size: a depth past 9
// (set directly, ".l" takes one digit) is searched to its end.
TEST_F(Console, ReplySearchesTheWholeDepth) {
    // Set after SetUp() put in 2; with two kings and one pawn even this depth is soon searched.
    EngineSettings[SettingConsoleDepth] = 11;
    Line(".f 8/8/8/4k3/8/8/4P3/4K3 w - - 0 1");
    const std::string out = Line("e2e3");
    EXPECT_NE(out.find("| SEARCHING WITH DEPTH 11 |"), std::string::npos) << out;
    // The depth is a limit as well as a goal: no further iteration may begin.
    EXPECT_EQ(out.find("| SEARCHING WITH DEPTH 12 |"), std::string::npos) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("      \\|--> My move: [^\n]+\n$"))) << out;
}

TEST_F(Console, MatesAreAnnounced) {
    // The human mates: the engine's search finds no move and the game ends.
    SetFen(*pos, "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
    // Mate on the back rank: the pawns on f7, g7 and h7 shut the king in.
    std::string out = Line("Ra8");
    EXPECT_TRUE(out.ends_with("\nBlack checkmated! Congratulations, white player!"
                              "\n\n\n\nLet's play another game!"))
        << out;
    EXPECT_LT(out.find(border), out.find("\nBlack checkmated")) << "the final board comes first";
    EXPECT_EQ(out.find("SEARCHING"), std::string::npos) << "the engine does not search";
    EXPECT_EQ(pos->moveNumber, 1);
    // The engine mates in one: its move and the final board come before the announcement.
    SetFen(*pos, "kr6/8/8/8/8/8/P5PP/7K w - - 0 1");
    // A quiet move that leaves the first rank open: the king on h1 is hemmed in by g2 and h2, so
    // the rook mates on b1.
    out = Line("a3");
    EXPECT_TRUE(out.ends_with("\nWhite checkmated! Congratulations, black player!"
                              "\n\n\n\nLet's play another game!"))
        << out;
    // The engine's move is printed in long form with the mate sign, and the lower-case search
    // glyphs aside, a blank line and the top border of the final board follow directly.
    EXPECT_TRUE(std::regex_search(out, std::regex("      \\|--> My move: [^\n]+b8-b1#\n\n\\+---")))
        << out;
    EXPECT_LT(out.find("My move"), out.find("C H E C K"));
}

TEST_F(Console, HelpListsTheCommandsAndChangesNothing) {
    const auto before = Copy();
    const std::string help = Line(".?");
    for (const char* item : {".n ", ".w / .b ", ".f FEN ", ".p [FILE] ", ".u ", ".l1 ... .l9 ",
                             ".e ", ".h ", ".q ", "Nf3", "German"})
        EXPECT_NE(help.find(item), std::string::npos) << item;
    EXPECT_NE(help.find("(now 2)"), std::string::npos) << "the depth in force";
    // The other two spellings must give the same text to the byte, including the depth in force.
    EXPECT_EQ(Line("help"), help);
    EXPECT_EQ(Line("?"), help);
    EXPECT_TRUE(SameGame(*before));
}

TEST_F(Console, PlayingBlackTheEngineOpensAndTakeBackStopsAtThePersonsMove) {
    std::string out = Line(".b");
    EXPECT_TRUE(std::regex_search(out, std::regex("      \\|--> My move: [^\n]+\n$"))) << out;
    EXPECT_EQ(pos->sideToMove, Black);
    EXPECT_TRUE(Board().ends_with("\n1... (black)> "));
    // The state after the engine's first move is the earliest a person playing Black can return
    // to.
    const auto opened = Copy();
    // One half-move has been played and it is the engine's, so there is no move of the person's to
    // undo.
    EXPECT_TRUE(std::regex_match(Line(".u"), std::regex(R"(Error in console\(\d+\): Nothing to )"
                                                        R"(take back\.)")))
        << "nothing of the person's to take back";
    EXPECT_TRUE(SameGame(*opened));
    EXPECT_TRUE(std::regex_match(
        Line(".b"), std::regex(R"(Error in console\(\d+\): You play Black already\.)")));
    EXPECT_TRUE(SameGame(*opened));

    out = Line("e5");
    EXPECT_TRUE(std::regex_search(out, std::regex("      \\|--> My move: [^\n]+\n$"))) << out;
    EXPECT_TRUE(Board().ends_with("\n2... (black)> "));
    // Undoes e5 and the reply to it, two of the three half-moves, and so stops at the engine's
    // opening move.
    Line(".u");
    EXPECT_TRUE(SameGame(*opened));
    EXPECT_TRUE(PositionIsConsistent(*pos));

    // Back to White: the engine now answers for Black at once.
    out = Line(".w");
    EXPECT_TRUE(std::regex_search(out, std::regex("My move: [^\n]+\n$"))) << out;
    EXPECT_EQ(pos->sideToMove, White);
    EXPECT_EQ(pos->moveNumber, 2);
}

TEST_F(Console, NewGameClearsTheGameAndTheSearchTables) {
    Line("e2e4");
    ASSERT_EQ(gamePliesPlayed, 2);
    auto fresh = std::make_unique<Position>();
    NewGame(*fresh);
    // A precondition: the search must have left something in the table, or the comparison after
    // ".n" would prove nothing.
    ASSERT_NE(std::memcmp(pos->rootScores, fresh->rootScores, sizeof fresh->rootScores), 0);
    EXPECT_EQ(Line(".n"), "");
    EXPECT_TRUE(SameGame(*fresh));
    EXPECT_EQ(gamePliesPlayed, 0);
    // SameGame() does not look at the search's tables, so they are compared here byte for byte.
    EXPECT_EQ(std::memcmp(pos->killer1, fresh->killer1, sizeof fresh->killer1), 0);
    EXPECT_EQ(std::memcmp(pos->rootScores, fresh->rootScores, sizeof fresh->rootScores), 0);
    // Playing Black, the new game begins with the engine's move.
    humanColour = Black;
    EXPECT_NE(Line(".n").find("My move: "), std::string::npos);
    EXPECT_EQ(pos->sideToMove, Black);
    // The count began again at 0 and holds just the engine's opening move, not the two half-moves
    // of the game before.
    EXPECT_EQ(gamePliesPlayed, 1);
}

TEST_F(Console, FenSetsUpAGameForTheSideToMove) {
    // The person takes the side to move, here Black, so the engine stays silent until a move is
    // entered. After Kd7 White's reply is move 21, and the prompt stands at 21 for Black.
    EXPECT_EQ(Line(".f 4k3/8/8/8/8/8/4P3/4K3 b - - 0 20"), "");
    EXPECT_EQ(humanColour, Black);
    EXPECT_TRUE(Board().ends_with("\n20... (black)> "));
    const std::string out = Line("Kd7");
    EXPECT_NE(out.find("My move: "), std::string::npos) << out;
    EXPECT_TRUE(Board().ends_with("\n21... (black)> "));
}

TEST_F(Console, RefusedFenOrSideChangesNothing) {
    // A game in progress with two half-moves, so that a refused command that reset the board or
    // the count would be noticed.
    Line("e2e4");
    const auto before = Copy();
    const int plies = gamePliesPlayed;
    // Text that cannot be read is reported under "parse", a readable but unplayable position under
    // "console". With White to move, the rook on e2 already attacks e8. A move list is allowed
    // after the UCI position command but not after ".f".
    const std::pair<const char*, const char*> cases[] = {
        {".f", "console.*A FEN must follow \\.f"},
        {".f   ", "console.*A FEN must follow \\.f"},
        {".f hello", "parse.*'h' is no piece letter"},
        {".f 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1 junk", "parse.*text after its six fields"},
        {".f 4k3/8/8/8/8/8/8/4K2P w - - 0 1", "console.*pawn on the first or last rank"},
        {".f 4k3/8/8/8/8/8/4R3/4K3 w - - 0 1", "console.*side not to move is in check"},
        {".f 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1 moves e4", "console.*text after its six fields"},
        {".w", "console.*You play White already\\."},
    };
    for (const auto& [line, report] : cases) {
        const std::string out = Line(line);
        EXPECT_TRUE(std::regex_search(out, std::regex(std::string("^Error in ") + report))) << out;
        EXPECT_TRUE(SameGame(*before)) << line;
        EXPECT_EQ(gamePliesPlayed, plies) << line;
        EXPECT_EQ(humanColour, White) << line;
    }
}

TEST_F(Console, UnwritableSaveKeepsTheGame) {
    Line("e2e4");
    const auto before = Copy();
    const std::string folder = testing::TempDir() + "vossik-locked";
    // Mode 0500 lets the owner list and enter the folder but not create files in it.
    mkdir(folder.c_str(), 0500);
    // Permissions do not hold for root; a sysfs folder refuses new files even to root.
    const std::string locked = geteuid() ? folder + "/game.pgn" : "/sys/vossik-game.pgn";
    // Three ways to fail: the path is a folder itself, its folder does not exist, or its folder
    // refuses new files.
    for (const std::string& path :
         {testing::TempDir(), std::string("/nonexistent-folder/g.pgn"), locked}) {
        const std::string out = Line((".p " + path).c_str());
        EXPECT_TRUE(std::regex_match(
            out, std::regex(R"(Error in console\(\d+\): Cannot save the game in .+: .+)")))
            << out;
        EXPECT_NE(out.find(path), std::string::npos);
        EXPECT_TRUE(SameGame(*before)) << path;
        EXPECT_EQ(gamePliesPlayed, 2);
    }
    // Works only on an empty folder, which it is, as no file could be created there.
    rmdir(folder.c_str());
}

TEST_F(Console, GameEndsForEitherColourShowTheFinalBoard) {
    // Playing Black: the engine mates with White, and it is Black that is mated.
    SetFen(*pos, "7k/p5pp/8/8/8/8/8/KR6 b - - 0 1");
    // SetFen() sets up the board alone, unlike ".f", so the person's colour is given by hand.
    humanColour = Black;
    std::string out = Line("a6");
    // In this regex grammar [^] matches a newline too, which the dot does not; that lets the
    // pattern span the whole diagram.
    EXPECT_TRUE(std::regex_search(
        out,
        std::regex(
            "My move: [^\n]+b1-b8#\n\n\\+---[^]*C H E C K[^]*\n"
            "Black checkmated! Congratulations, white player!\n\n\n\nLet's play another game!")))
        << out;
    // The new game opens with the engine's move.
    EXPECT_TRUE(std::regex_search(out, std::regex("another game![^]*My move: [^\n]+\n$"))) << out;
    EXPECT_EQ(pos->sideToMove, Black);

    // A stalemate given by the person: the final board, then the draw.
    humanColour = White;
    // The queen on b6 covers a7, b7 and b8 without attacking a8. Any harmless king move keeps
    // that, and Black, not in check, has no move.
    SetFen(*pos, "k7/8/1Q6/8/8/8/8/7K w - - 0 1");
    out = Line("Kg2");
    EXPECT_TRUE(
        std::regex_search(out, std::regex("\\| 1\n\\+---[^]*\nThis Game ends in a draw due to "
                                          "stalemate!\n\n\n\nLet's play another game!$")))
        << out;
    EXPECT_EQ(out.find("SEARCHING"), std::string::npos);
}

TEST_F(Console, SelectiveModeSwitchesAndPlays) {
    EXPECT_EQ(Line(".s"), "Search mode: selective");
    EXPECT_EQ(selectiveSearch, 1);
    std::string out = Line("e2e4");
    EXPECT_TRUE(std::regex_search(out, std::regex("      \\|--> My move: [^\n]+\n$"))) << out;
    EXPECT_EQ(pos->sideToMove, White);
    // The position in which the full-width search mates on b1; the selective search must find the
    // same mate.
    SetFen(*pos, "kr6/8/8/8/8/8/P5PP/7K w - - 0 1");
    out = Line("a3");
    EXPECT_TRUE(out.ends_with("\nWhite checkmated! Congratulations, black player!"
                              "\n\n\n\nLet's play another game!"))
        << out;
    // The command is a switch, and TearDown() does not reset the mode, so the test must leave it
    // at full width for those after it.
    EXPECT_EQ(Line(".s"), "Search mode: full width");
    EXPECT_EQ(selectiveSearch, 0);
}

TEST_F(Console, UciAndMaroSwitchTheDialect) {
    // No output is checked here: the dialect is global, and a later line is read by whichever one
    // is in force.
    Line("uci");
    EXPECT_EQ(uciMode, 1);
    Line("maro");
    EXPECT_EQ(uciMode, 0);
}

// ".t" switches the network; ".e" keeps its report and adds the network's line only while
// it is on; ".?" tells which is in force.
TEST_F(Console, NetworkSwitchAndItsLineInTheReport) {
    const auto before = Copy();
    // The report with the network off is the yardstick for the two reports that follow.
    const std::string designReport = Line(".e");
    EXPECT_EQ(designReport.find("network"), std::string::npos);
    EXPECT_NE(Line(".?").find(".t "), std::string::npos);
    EXPECT_EQ(Line(".t"), "Evaluation: network");
    EXPECT_EQ(evalNetwork, 1);
    EXPECT_NE(Line(".?").find("(now on)"), std::string::npos);
    const std::string report = Line(".e");
    // An ASSERT because the next line cuts at this length, and substr() throws if the start lies
    // past the end.
    ASSERT_EQ(report.compare(0, designReport.size(), designReport), 0) << report;
    const std::string added = report.substr(designReport.size());
    EXPECT_TRUE(std::regex_match(
        added, std::regex(" +network \\(EvalNetwork\\) \\.\\.\\.\\. \\|  both \\| +"
                          "[+-]\\d+\\.\\d\\d \\|\n")))
        << added;
    EXPECT_EQ(Line(".t"), "Evaluation: hand-written");
    EXPECT_EQ(evalNetwork, 0);
    // The same report to the byte once the network is off again, so the switch leaves nothing
    // behind.
    EXPECT_EQ(Line(".e"), designReport);
    EXPECT_TRUE(SameGame(*before));
}

} // namespace
