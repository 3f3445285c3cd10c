// The console's move notation, UCI move text and the end of a game.
#include "channels/io.h"
#include "frontend/frontend.h"

// Writes moves in two notations and closes finished games. MAROPrintMove prints for the console,
// with "0-0" for small castling; UciMoveText fills the caller's buffer with UCI text and needs the
// position because Chess960 castling names the rook's square. AnnounceGameEnd turns an ended
// game's state into a sentence and sets up the next game.
void MAROPrintMove(Move move) {
    const int from = MoveFrom(move), to = MoveTo(move), kind = MoveKindOf(move);
    if (kind == MoveCastle) {
        if (CastlingWingOf(to) == SmallWing)
            Print("0-0");
        else if (CastlingWingOf(to) == GreatWing)
            Print("0-0-0");
        else
            ReportError("maro", __LINE__, "Illegal Castling in MAROPrintMove() detected!");
    } else {
        char fromText[3] = {}, toText[3] = {};
        SquareText(from, fromText);
        SquareText(to, toText);
        Print("%c%s%c%s", pieceGlyph[MovePiece(move)], fromText, MoveCaptured(move) ? 'x' : '-',
              toText);
        if (kind == MoveEnPassant) Print(" e.p.");
        if (kind == MovePromotion) Print("=%c", pieceGlyph[MovePromotionCode(move) + 2]);
    }
    // The root search marks a mating move in the high bits.
    if (move >> 23) Print("#");
}

void UciMoveText(const Position& pos, Move move, char* buf) {
    const int from = MoveFrom(move);
    int to = MoveTo(move);
    // Chess960 castling is the king taking its own rook.
    if (chess960 && MoveKindOf(move) == MoveCastle && CastlingWingOf(to) >= 0)
        to = pos.castling.wing[Rank(from) == 0 ? White : Black][CastlingWingOf(to)].rookFrom;
    SquareText(from, buf);
    SquareText(to, buf + 2);
    // The promotion code is the piece type less 2, so 0 gives a knight and 3 a queen. For other
    // moves the zero ends the text after four characters. buf must hold six bytes.
    buf[4] = MoveKindOf(move) == MovePromotion ? "nbrq"[MovePromotionCode(move)] : 0;
    buf[5] = 0;
}

int AnnounceGameEnd(Position& pos) {
    const char* sentence;
    switch (pos.gameState) {
    case GameOn:
        return 0;
    case WhiteMated:
        sentence = "\nWhite checkmated! Congratulations, black player!";
        break;
    case BlackMated:
        sentence = "\nBlack checkmated! Congratulations, white player!";
        break;
    case DrawStalemate:
        sentence = "\nThis Game ends in a draw due to stalemate!";
        break;
    case DrawMaterial:
        sentence = "\nThis Game ends in a draw for lack of mating material!";
        break;
    case DrawRepetition:
        sentence = "\nThis Game ends in a draw due to repetition!";
        break;
    case DrawFiftyMoves:
        sentence =
            "\nThis Game ends in a draw for lack of captures or pawn moves in the last 50 moves!";
        break;
    default:
        sentence = "";
        break;
    }
    // Every state but GameOn gets here, so a return of 1 tells the caller that pos already holds a
    // new game.
    Print("%s", sentence);
    Print("\n\n\n\nLet's play another game!");
    NewGame(pos);
    gamePliesPlayed = 0;
    return 1;
}
