// The three line printers of the evaluation report. Every value is shown from white's
// side: black's terms are printed negated, danger points as they are.
#include "channels/io.h"
#include "eval/eval.h"

static const char* ColourText(int colour) {
    return colour >= 2 ? "both" : colour == White ? "white" : "black";
}

void PrintEvalHeader(const char* title) {
    Print("          %20.20s -----------+-COLOR-+--SCORE-+---\n", title);
}

void PrintEvalScore(const char* label, int square, int colour, int value) {
    char squareText[5] = "....";
    if (square >= 0) {
        squareText[0] = '(';
        SquareText(square, squareText + 1);
        squareText[3] = ')';
    }
    if (colour == Black) value = -value;
    Print("  %34.34s %4.4s | %5.5s | %+6.2f |\n", label, squareText, ColourText(colour),
          value / 100.0);
}

void PrintEvalDanger(const char* label, int wing, int colour, int points) {
    Print("  %34.34s [%cS] | %5.5s | %3d kd |\n", label, wing == QueenSide ? 'Q' : 'K',
          ColourText(colour), points);
}
