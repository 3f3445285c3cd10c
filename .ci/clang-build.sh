#!/usr/bin/env bash
# Compiles everything, tests included, with clang and -Werror beside gcc's build. The
# tests run in the gcc builds; this build only has to compile, so it is unoptimised.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DVOSSIK_WERROR=ON -DVOSSIK_TESTS=ON >/dev/null
cmake --build build-clang -j "${JOBS:-2}"
