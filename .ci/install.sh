#!/usr/bin/env bash
# Installs what CI builds and checks with, where it is missing: compilers, CMake,
# GoogleTest, Python, clang-format, and what the GUI and terminal tests drive.
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
for pair in g++:g++ clang++:clang clang-format:clang-format cmake:cmake python3:python3 \
            git:git; do
    command -v "${pair%%:*}" >/dev/null || need+=("${pair#*:}")
done
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
if [ ${#need[@]} -gt 0 ]; then
    echo "install: installing ${need[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${need[@]}" >/dev/null
fi

# The GUI games (xboard, polyglot, Xvfb, peer engines) and the terminal test (tmux).
bash tests/gui/ci-install.sh

# chess.js, which reads back the saved games (pinned by the lock file).
if command -v npm >/dev/null; then
    npm ci --prefix tests/frontend/pgn --no-audit --no-fund --loglevel=error
fi
