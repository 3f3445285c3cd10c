// The report's line printers and the full report of the start position.
#include <gtest/gtest.h>

#include <string>

#include "eval/eval.h"
#include "support/fixture.h"

namespace {

// The unnamed namespace gives this file its own board, so other test files can define a `pos` too.
Position pos;

// Expected text is compared byte for byte, so a change to any column width, sign or padding in the
// printers has to be repeated here.
TEST(EvalReport, LinePrinters) {
    BeginCapture();
    // The side flag becomes the bracketed tag [KS], and the danger prints as a whole number with
    // the unit kd.
    PrintEvalDanger("open line(s)", KingSide, White, 8);
    // Scores arrive from the named side's view in hundredths of a pawn and print from white's:
    // black's -20 becomes +0.20.
    PrintEvalScore("isolated pawn", D6, Black, -20);
    PrintEvalDanger("intact refuge", QueenSide, Black, -5); // danger is never negated
    // Square -1 fills the square column with dots, and colour 2 prints as "both" with the sign
    // kept, so -1234 gives -12.34.
    PrintEvalScore("overall balance", -1, 2, -1234);
    PrintEvalScore("total black material", -1, Black, 0); // no "-0.00"
    // The label is cut to 34 characters, which ends it at "for t" and keeps the columns after it
    // aligned.
    PrintEvalScore("a label that is far too long for the column", H1, White, 5);
    // An empty title still takes up its padding, so the rule starts in the same column as under a
    // named heading.
    PrintEvalHeader("");
    // The cut at 20 characters falls just after the space behind THAN, hence the two spaces before
    // the rule.
    PrintEvalHeader("A TITLE LONGER THAN TWENTY");
    EXPECT_EQ(EndCapture(), "                        open line(s) [KS] | white |   8 kd |\n"
                            "                       isolated pawn (d6) | black |  +0.20 |\n"
                            "                       intact refuge [QS] | black |  -5 kd |\n"
                            "                     overall balance .... |  both | -12.34 |\n"
                            "                total black material .... | black |  +0.00 |\n"
                            "  a label that is far too long for t (h1) | white |  +0.05 |\n"
                            "                               -----------+-COLOR-+--SCORE-+---\n"
                            "          A TITLE LONGER THAN  -----------+-COLOR-+--SCORE-+---\n");
}

// White's position terms add up to -0.03 - 0.06 - 0.16 + 0.25 - 0.16 = -0.16 and black's to +0.16,
// so the balance is zero. Rooks and queens print their headings even with no terms below them.
TEST(EvalReport, StartPosition) {
    NewGame(pos);
    BeginCapture();
    // The second argument turns the report on; the capture has to be open before this call to
    // collect it.
    const int score = Evaluate(pos, 1);
    const std::string report = EndCapture();
    EXPECT_EQ(score, 0);
    EXPECT_EQ(report, "                      MATERIAL -----------+-COLOR-+--SCORE-+---\n"
                      "                total white material .... | white | +39.00 |\n"
                      "                total black material .... | black | -39.00 |\n"
                      "                  P_WHITE KING -----------+-COLOR-+--SCORE-+---\n"
                      "       midgame KING positional table .... | white |  -0.03 |\n"
                      "                  P_BLACK KING -----------+-COLOR-+--SCORE-+---\n"
                      "       midgame KING positional table .... | black |  +0.03 |\n"
                      "                 P_WHITE PAWNS -----------+-COLOR-+--SCORE-+---\n"
                      "           PAWN positional table sum .... | white |  -0.06 |\n"
                      "                 P_BLACK PAWNS -----------+-COLOR-+--SCORE-+---\n"
                      "           PAWN positional table sum .... | black |  +0.06 |\n"
                      "                       KNIGHTS -----------+-COLOR-+--SCORE-+---\n"
                      "         KNIGHT positional table sum .... | white |  -0.16 |\n"
                      "         KNIGHT positional table sum .... | black |  +0.16 |\n"
                      "                       BISHOPS -----------+-COLOR-+--SCORE-+---\n"
                      "                         bishop pair .... | white |  +0.25 |\n"
                      "         BISHOP positional table sum .... | white |  -0.16 |\n"
                      "                         bishop pair .... | black |  -0.25 |\n"
                      "         BISHOP positional table sum .... | black |  +0.16 |\n"
                      "                         ROOKS -----------+-COLOR-+--SCORE-+---\n"
                      "                        QUEENS -----------+-COLOR-+--SCORE-+---\n"
                      "                    CONCLUSION -----------+-COLOR-+--SCORE-+---\n"
                      "              total material balance .... |  both |  +0.00 |\n"
                      "              total position balance .... |  both |  +0.00 |\n"
                      "                               -----------+-COLOR-+--SCORE-+---\n"
                      "                     overall balance .... |  both |  +0.00 |\n");
    // Evaluate also leaves the game phase in the position.
    EXPECT_EQ(pos.gamePhase, PhaseOpening);

    // Black to move: still level, and nothing is printed without the flag.
    SwitchSides(pos);
    // A new capture starts empty, so the report above cannot leak into this check.
    BeginCapture();
    EXPECT_EQ(Evaluate(pos, 0), 0);
    EXPECT_EQ(EndCapture(), "");
}

} // namespace
