// Test entry point: the tables are built once, with fixed keys, before any test runs.
#include <gtest/gtest.h>

#include "support/fixture.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    InitForTests();
    return RUN_ALL_TESTS();
}
