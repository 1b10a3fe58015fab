#!/usr/bin/env bash
# Proof that a change of the VU engines leaves what they do alone: the
# machine code the recompiler emits for every block, in both encodings, and
# the end state and cycles of every run, interpreted and recompiled.
#
#   scripts/check-vu-code-identical.sh record  DIR [BUILD]
#   scripts/check-vu-code-identical.sh compare DIR [BUILD]
#
# record runs the identical-code record of the build (default: the linux
# preset's tree) for VEX and for legacy SSE code into DIR/recorded; compare
# runs it again into DIR/current and compares the two line by line; it exits
# 1 when any line differs, and prints the first differences. What the record
# holds and how addresses in the code are named: tests/vu/microvu/
# code_record.h. The programs: the VU1 benchmark's two, 2,000 random
# programs per unit from each of three fixed seeds, and the branch tests'
# programs (code_record_main.cpp). To see the code of one block, run the
# recorder with --listings (its text follows each block line).
#
# PROGRAMS (default 2000) changes the number of random programs per unit and
# seed; a record and its comparison must use the same number.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

mode=${1:-}
dir=${2:-}
build=${3:-$root/build/linux}
if [ -z "$mode" ] || [ -z "$dir" ] || { [ "$mode" != record ] && [ "$mode" != compare ]; }; then
  echo "usage: $0 record|compare DIR [BUILD]" >&2
  exit 2
fi
recorder=$build/tests/vu/microvu/vu_code_record
[ -x "$recorder" ] || { echo "no recorder at $recorder (build the target vu_code_record)" >&2; exit 2; }
programs=${PROGRAMS:-2000}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

# The bridge's switches would change what the engines do.
for v in $(env | sed -n 's/^\(ZORVU_[A-Z_]*\)=.*/\1/p'); do unset "$v"; done

take() {
  local into=$1
  rm -rf "$into"
  mkdir -p "$into"
  local pids=()
  for encoding in avx sse; do
    "$recorder" "$encoding" "$into/$encoding.txt" --programs "$programs" \
      > "$into/$encoding.log" 2>&1 &
    pids+=($!)
  done
  local failed=0
  for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
  if [ $failed -ne 0 ]; then
    echo "the recorder failed (its tests or a run); see $into/*.log" >&2
    tail -n 20 "$into"/*.log >&2
    exit 2
  fi
  echo "$programs" > "$into/programs"
}

summary() {
  local file=$1
  local interp recompiled blocks
  interp=$(grep -c '^run .* int' "$file" || true)
  recompiled=$(grep -c '^run .* mVU' "$file" || true)
  blocks=$(grep -c '^block ' "$file" || true)
  printf '%s: %s interpreted runs, %s recompiled runs, %s blocks, sha256 %s\n' \
    "$(basename "$file")" "$interp" "$recompiled" "$blocks" "$(sha256sum < "$file" | cut -c1-16)"
}

if [ "$mode" = record ]; then
  take "$dir/recorded"
  for encoding in avx sse; do summary "$dir/recorded/$encoding.txt"; done
  exit 0
fi

[ -d "$dir/recorded" ] || { echo "no record in $dir (run record first)" >&2; exit 2; }
if [ "$(cat "$dir/recorded/programs")" != "$programs" ]; then
  echo "the record was taken with $(cat "$dir/recorded/programs") programs; set PROGRAMS" >&2
  exit 2
fi
take "$dir/current"
status=0
for encoding in avx sse; do
  summary "$dir/recorded/$encoding.txt"
  summary "$dir/current/$encoding.txt"
  if cmp -s "$dir/recorded/$encoding.txt" "$dir/current/$encoding.txt"; then
    echo "$encoding: identical"
  else
    status=1
    echo "$encoding: DIFFERENT; lines that differ (recorded <, current >):"
    diff "$dir/recorded/$encoding.txt" "$dir/current/$encoding.txt" | head -n 20 || true
    for kind in run block routines; do
      n=$(diff <(grep "^$kind " "$dir/recorded/$encoding.txt") \
               <(grep "^$kind " "$dir/current/$encoding.txt") | grep -c '^>' || true)
      echo "  $kind lines differing: $n"
    done
  fi
done
exit $status
