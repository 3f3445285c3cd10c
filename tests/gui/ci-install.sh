#!/usr/bin/env bash
# Installs what the GUI and terminal tests need (xboard with polyglot under Xvfb, the
# peer engines, xwd for the screenshot, tmux). Without them those tests skip.
set -euo pipefail

find_tool() { command -v "$1" >/dev/null 2>&1 || [ -x "/usr/games/$1" ]; }

need=()
for pair in xboard:xboard polyglot:polyglot Xvfb:xvfb fairymax:fairymax glaurung:glaurung \
            xwd:x11-apps tmux:tmux unshare:util-linux; do
  find_tool "${pair%%:*}" || need+=("${pair#*:}")
done
if [ ${#need[@]} -gt 0 ]; then
  echo "ci-install: installing ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${need[@]}" >/dev/null
fi

# pychess for the second GUI test (tests/gui/test_second_gui.py), which runs its engine
# check and a game without a window
if ! command -v pychess >/dev/null 2>&1 && [ ! -x /usr/games/pychess ]; then
  echo "ci-install: installing pychess"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq pychess >/dev/null
fi
