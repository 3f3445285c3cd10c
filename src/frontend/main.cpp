// Vossik: a console chess engine speaking UCI and the MARO console dialect.
#include <cstdlib>
#include <ctime>

#include "board/tables.h"
#include "frontend/frontend.h"

int main() {
    std::srand(unsigned(std::time(nullptr)));
    static Position pos; // the one position of the run
    InitTables(pos);
    return RunDriver(pos);
}
