#!/usr/bin/env bash
# The whole network pipeline in seconds: a few self-play games, a few training steps, the
# exported file loaded by the engine and searched with. Needs Debian's python3-torch.
# Usage: tools/network/pipeline-check.sh [BUILD_DIR]   (make network-check runs it)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
python=${PYTHON:-/usr/bin/python3}
cmake --build "$build" --target vossik vossik-datagen -j "${JOBS:-4}" >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/vossik pipeline XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build/vossik-datagen" "$work/data.bin" --games 12 --nodes 800 --seed 5 </dev/null
"$python" tools/network/train.py "$work/net" "$work/data.bin" --epochs 2 --batch 256 \
    --threads 2 --reference-count 20 >"$work/train.log"
tail -n 2 "$work/train.log"
out=$(printf 'uci\nsetoption name EvalFile value %s\nsetoption name EvalNetwork value true\nposition startpos\ngo depth 5\nquit\n' \
    "$work/net/vossik.nnue" | "$build/vossik")
if printf '%s\n' "$out" | grep -q 'info string'; then
    printf '%s\n' "$out" | grep 'info string' >&2
    echo "network-check: FAILED: the engine refused the trained network" >&2
    exit 1
fi
printf '%s\n' "$out" | grep -q '^bestmove ' || { echo "network-check: FAILED: no bestmove" >&2; exit 1; }
echo "network-check: $(wc -c <"$work/data.bin") bytes of data, network loaded and searched with"
