// The one attack test: is a square attacked by the side not to move? The body is
// AttackedBy in board/makemove.h.
#include "board/makemove.h"

int32_t IsAttacked(const Position& pos, int s) {
    return pos.sideToMove == White ? AttackedBy(pos, s, Black) : AttackedBy(pos, s, White);
}
