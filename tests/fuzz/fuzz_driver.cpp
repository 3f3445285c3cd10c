// libFuzzer target: arbitrary bytes as the input lines of a whole session, in either
// dialect (see fuzz_session.h). A broken rule of the session aborts with its reason.
#include <cstdlib>

#include "board/tables.h"
#include "fuzz_session.h"

// A "setoption name Hash value N" beyond this fails to allocate, as it would on a machine
// without the memory, instead of hitting the fuzzer's own memory limit.
extern "C" const char* __asan_default_options() {
    return "max_allocation_size_mb=256:allocator_may_return_null=1";
}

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
