// libFuzzer target: arbitrary bytes as the input lines of a whole session, in either
// dialect (see fuzz_session.h). A broken rule of the session aborts with its reason.
#include <cstdlib>

#include "board/tables.h"
#include "frontend/startup.h"
#include "fuzz_session.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::srand(12345);
    InitTables(fuzz::pos);
    fuzz::SetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (const char* failure = fuzz::RunSession(data, size)) {
        std::fprintf(stderr, "session rule broken: %s\n", failure);
        std::abort();
    }
    return 0;
}
