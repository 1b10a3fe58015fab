#!/usr/bin/env bash
# Builds and runs the libFuzzer targets: clang-14 with ASan and UBSan, in a
# build folder of their own, build/fuzz.
#   scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
#   scripts/fuzz.sh all SECONDS    every target in turn, SECONDS each
#   scripts/fuzz.sh --list         the targets
# Each run starts with seed 1 from the target's corpus, build/fuzz/corpus/
# TARGET, and its seeds (made from the project's fixtures when the target is
# built); new inputs go into the corpus, findings (crash-*, leak-*,
# timeout-*, oom-*) into build/fuzz/findings/TARGET. A target joins with one
# vd_add_fuzzer line beside its tests (cmake/VdFuzzing.cmake).
# Exits non-zero when a run found something.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { echo "usage: $0 TARGET|all SECONDS [libFuzzer options...] | --list" >&2; exit 2; }
[ $# -ge 1 ] || usage

build=build/fuzz
sanitize="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" \
  -DVD_FUZZ=ON >/dev/null
targets=$(cd "$build/fuzz-targets" && ls -- *.txt | sed 's/\.txt$//')

if [ "$1" = --list ]; then echo "$targets"; exit 0; fi
[ $# -ge 2 ] || usage
target=$1 seconds=$2
shift 2
case "$seconds" in ''|*[!0-9]*) usage ;; esac
if [ "$target" = all ]; then
  run=$targets
else
  grep -qx -- "$target" <<<"$targets" || { echo "fuzz: no target $target (have: $(echo $targets))" >&2; exit 2; }
  run=$target
fi
# shellcheck disable=SC2086
cmake --build "$build" --target $run -j "${VD_FUZZ_JOBS:-4}"

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for t in $run; do
  manifest="$build/fuzz-targets/$t.txt"
  binary=$(sed -n 's/^binary=//p' "$manifest")
  seeds=$(sed -n 's/^seeds=//p' "$manifest")
  max_len=$(sed -n 's/^max_len=//p' "$manifest")
  mkdir -p "$build/corpus/$t" "$build/findings/$t"
  echo "=== fuzz $t: $seconds s"
  # A hang of 20 s, a single allocation above 512 MiB or 2 GiB of memory in
  # all count as findings, like a crash or a leak.
  "$binary" -seed=1 -max_total_time="$seconds" -timeout=20 -malloc_limit_mb=512 -rss_limit_mb=2048 \
    ${max_len:+-max_len=$max_len} -print_final_stats=1 -artifact_prefix="$build/findings/$t/" \
    "$@" "$build/corpus/$t" "$seeds" || status=1
done
exit $status
