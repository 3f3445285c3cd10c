#!/usr/bin/env bash
# Every tracked C++ file must be as clang-format (root .clang-format) leaves it.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror; then
    echo "format-check: FAILED: run 'make format' (clang-format -i) and commit" >&2
    exit 1
fi
echo "format-check: $(git ls-files '*.cpp' '*.h' | wc -l) files clean"
