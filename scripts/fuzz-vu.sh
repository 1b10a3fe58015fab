#!/usr/bin/env bash
# Builds the VU export fuzzer with clang (libFuzzer, ASan, UBSan) in its own
# build folder, build/fuzz, and runs it.
#   scripts/fuzz-vu.sh            a million executions
#   scripts/fuzz-vu.sh --short    20 000 executions (the check of test-all.sh)
#   scripts/fuzz-vu.sh --runs N   N executions
# Findings (crash-*, leak-*) are written to build/fuzz/findings; the corpus
# grows in build/fuzz/corpus.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=1000000
while [ $# -gt 0 ]; do
  case "$1" in
    --short) runs=20000 ;;
    --runs) shift; runs=${1:?--runs needs a count} ;;
    *) echo "usage: $0 [--short | --runs N]" >&2; exit 2 ;;
  esac
  shift
done

build=build/fuzz
sanitize="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" \
  -DVD_FUZZ=ON >/dev/null
cmake --build "$build" --target vu_exports_fuzz -j "$(nproc)"

mkdir -p "$build/corpus" "$build/findings"
echo "fuzz-vu: $runs executions"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$build/tests/vu/fuzz/vu_exports_fuzz" -runs="$runs" -max_len=8192 -seed=1 \
  -artifact_prefix="$build/findings/" -print_final_stats=1 "$build/corpus"
