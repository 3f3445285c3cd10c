#!/usr/bin/env bash
# Builds the libFuzzer target with clang, AddressSanitizer and UndefinedBehaviorSanitizer,
# and fuzzes the driver for about a minute (FUZZ_SECONDS) from the seed sessions and the
# kept inputs. A crash, hang or broken session rule fails the script; the input is left in
# build-fuzz/artifacts/ and belongs in tests/fuzz/regressions/ once it is mended.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${FUZZ_SECONDS:-60}
build=build-fuzz

if ! command -v clang++ >/dev/null; then
  apt-get update -qq && apt-get install -y -qq clang
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' \
  > "$probe/probe.cpp"
if ! clang++ -fsanitize=fuzzer "$probe/probe.cpp" -o "$probe/probe" 2>/dev/null; then
  version=$(clang++ -dumpversion | cut -d. -f1)
  apt-get update -qq && apt-get install -y -qq "libclang-rt-$version-dev"
fi

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DVOSSIK_FUZZ=ON -DVOSSIK_SANITIZE=ON -DVOSSIK_TESTS=OFF -DVOSSIK_BENCHMARKS=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize-coverage-ignorelist=$PWD/tests/fuzz/coverage-ignore.txt" \
  -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" >/dev/null
cmake --build "$build" --target vossik-fuzz -j "$(nproc 2>/dev/null || echo 2)"

mkdir -p "$build/corpus" "$build/artifacts"
"$build/vossik-fuzz" -max_total_time="$seconds" -timeout=10 -max_len=8192 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$build/artifacts/" \
  "$build/corpus" tests/fuzz/corpus tests/fuzz/regressions
