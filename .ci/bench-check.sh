#!/usr/bin/env bash
# Runs vossik-bench and compares its node total with the newest "Bench: N" line in the
# commit history, and vossik-bench --selective with the newest "Bench-selective: N": a
# commit that changes play must say its new number.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}

# The newest commit (from HEAD back) whose message has a line "$tag: N", and that line.
tag=Bench
newest_bench() {
    local commit
    commit=$(git log -1 --format=%H -E --grep="^$tag: [0-9]+\$" HEAD) || return 1
    [ -n "$commit" ] || return 1
    bench_commit=$commit
    bench_line=$(git log -1 --format=%B "$commit" | grep -E "^$tag: [0-9]+\$" | tail -n 1)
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
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target vossik-bench -j "${JOBS:-2}" >/dev/null

# compare TAG [ARGUMENT]: the signature of vossik-bench [ARGUMENT] against the newest TAG line.
compare() {
    tag=$1
    if ! newest_bench; then
        echo "bench-check: no commit reachable from HEAD carries a $tag: line." >&2
        exit 1
    fi
    local want=${bench_line#"$tag: "} out got where
    out=$("$build/vossik-bench" ${2:+"$2"})
    got=$(printf '%s\n' "$out" | sed -n 's/^Nodes: \([0-9][0-9]*\)$/\1/p')
    printf '%s\n' "$out" | tail -n 3
    if [ -z "$got" ]; then
        echo "bench-check: vossik-bench ${2:-}printed no \"Nodes:\" line" >&2
        exit 1
    fi
    where="$(git log -1 --format='%h "%s"' "$bench_commit")"
    if [ "$got" != "$want" ]; then
        echo "bench-check: FAILED: the ${2:+$2 }signature is $got, but the newest $tag: line" \
             "says $want (commit $where)." >&2
        echo "  If the change of play is meant, the commit that makes it must carry" \
             "the line \"$tag: $got\"." >&2
        exit 1
    fi
    echo "bench-check: ${2:+$2 }signature $got matches the $tag: line of commit $where"
}
compare Bench
compare Bench-selective --selective
# The network's bench: the selective search with the shipped network.
compare Bench-network --network
