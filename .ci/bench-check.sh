#!/usr/bin/env bash
# Runs vossik-bench and compares its node total with the newest "Bench: N" line in the
# commit history: a commit that changes play must say its new number.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}

# The newest commit (from HEAD back) whose message has a "Bench:" line, and that line.
newest_bench() {
    local commit
    commit=$(git log -1 --format=%H -E --grep='^Bench: [0-9]+$' HEAD) || return 1
    [ -n "$commit" ] || return 1
    bench_commit=$commit
    bench_line=$(git log -1 --format=%B "$commit" | grep -E '^Bench: [0-9]+$' | tail -n 1)
}

if ! git rev-parse --git-dir >/dev/null 2>&1; then
    echo "bench-check: not a git checkout, so there is no Bench: line to compare with" >&2
    exit 1
fi
if ! newest_bench; then
    if [ "$(git rev-parse --is-shallow-repository)" = true ]; then
        echo "bench-check: shallow clone and none of its $(git rev-list --count HEAD) commits" \
             "carries a Bench: line; fetching the full history" >&2
        git fetch --quiet --unshallow 2>/dev/null || true
    fi
    if ! newest_bench; then
        echo "bench-check: no commit reachable from HEAD carries a Bench: line." >&2
        if [ "$(git rev-parse --is-shallow-repository)" = true ]; then
            echo "  This is a shallow clone whose full history could not be fetched;" \
                 "clone without --depth (or run 'git fetch --unshallow') and run again." >&2
        fi
        exit 1
    fi
fi
want=${bench_line#Bench: }

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target vossik-bench -j "${JOBS:-2}" >/dev/null
out=$("$build/vossik-bench")
got=$(printf '%s\n' "$out" | sed -n 's/^Nodes: \([0-9][0-9]*\)$/\1/p')
printf '%s\n' "$out" | tail -n 3
if [ -z "$got" ]; then
    echo "bench-check: vossik-bench printed no \"Nodes:\" line" >&2
    exit 1
fi
where="$(git log -1 --format='%h "%s"' "$bench_commit")"
if [ "$got" != "$want" ]; then
    echo "bench-check: FAILED: the bench signature is $got, but the newest Bench: line" \
         "says $want (commit $where)." >&2
    echo "  If the change of play is meant, the commit that makes it must carry" \
         "the line \"Bench: $got\"." >&2
    exit 1
fi
echo "bench-check: signature $got matches the Bench: line of commit $where"

# The network's bench (the selective search with the shipped network) against the newest
# "Bench-network: N" line: a commit that changes the network or its inference says it.
network_commit=$(git log -1 --format=%H -E --grep='^Bench-network: [0-9]+$' HEAD)
if [ -z "$network_commit" ]; then
    echo "bench-check: no commit carries a Bench-network: line" >&2
    exit 1
fi
want_network=$(git log -1 --format=%B "$network_commit" | sed -n 's/^Bench-network: \([0-9][0-9]*\)$/\1/p' |
    tail -n 1)
got_network=$("$build/vossik-bench" --network | sed -n 's/^Nodes: \([0-9][0-9]*\)$/\1/p')
where="$(git log -1 --format='%h "%s"' "$network_commit")"
if [ "$got_network" != "$want_network" ]; then
    echo "bench-check: FAILED: the network bench is ${got_network:-missing}, but the newest" \
         "Bench-network: line says $want_network (commit $where)." >&2
    exit 1
fi
echo "bench-check: network signature $got_network matches the Bench-network: line of commit $where"
