#!/usr/bin/env bash
# Speed of recompiled guest code: one compute-heavy guest program (sorting
# and checksumming 1 MB, sorts in cache-sized blocks and over the whole
# buffer) run three ways in one go:
#   qemu      - the MIPS build under qemu-mipsn32el
#   trnsp     - the same ELF recompiled by trnsp, built with the test runtime
#               at -O2 and run natively
#   native    - the same C built for x86-64 at -O2
# Each is run several times and the best wall time counts. All three must
# print the same text.
# usage: benchmarks/recompiled_vs_qemu.sh [build dir, default build/linux] [runs, default 5]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/linux}" && pwd)
runs=${2:-5}
trnsp=$build/recompiler/frontend/trnsp
runtime=$root/tests/recompiler/runtime
[ -x "$trnsp" ] || { echo "no trnsp in $build (build the linux preset first)"; exit 1; }
[ -d "$build/tests/recompiler/runtime/generated" ] || { echo "no runtime handler lists in $build"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
src=$root/benchmarks/sort_checksum_guest.c
inc=-I$root/tests/recompiler/guest/programs

mipsel-linux-gnu-gcc -mabi=n32 -march=mips3 -O2 -G0 -ffreestanding -fno-pic -mno-abicalls -static -nostdlib \
  -e _start -Wl,-Ttext-segment=0x100000 $inc -o "$work/guest.elf" "$src"
gcc -O2 -ffreestanding -fno-builtin -nostartfiles -e _start $inc -o "$work/native" "$src"
printf '[general]\ninput = "guest.elf"\noutput = "generated"\nsingle_file_output = true\n' > "$work/config.toml"
(cd "$work" && "$trnsp" config.toml > trnsp.log) || { cat "$work/trnsp.log"; exit 1; }
extra=""
for f in ps2_handlers.cpp function_table.cpp; do [ -f "$runtime/$f" ] && extra="$extra $runtime/$f"; done
g++ -std=c++20 -O2 -msse4.1 -w -I"$runtime/include" -I"$build/tests/recompiler/runtime/generated" \
  -I"$work/generated" -o "$work/recompiled" "$work"/generated/*.cpp "$runtime/ps2_runtime.cpp" \
  "$runtime/guest_program.cpp" "$runtime/runner/guest_runner_main.cpp" $extra

best() {  # best wall time in seconds over $runs runs of "$@"; output kept in $work/out.<name>
  local name=$1; shift
  local best_ns=
  for _ in $(seq "$runs"); do
    local t0 t1
    t0=$(date +%s%N)
    "$@" > "$work/out.$name"
    t1=$(date +%s%N)
    local ns=$((t1 - t0))
    if [ -z "$best_ns" ] || [ "$ns" -lt "$best_ns" ]; then best_ns=$ns; fi
  done
  echo "$best_ns"
}
load_before=$(cut -d' ' -f1 /proc/loadavg)
q=$(best qemu qemu-mipsn32el -cpu 5Kf "$work/guest.elf")
r=$(best trnsp "$work/recompiled" "$work/guest.elf")
n=$(best native "$work/native")
cmp -s "$work/out.qemu" "$work/out.trnsp" || { echo "recompiled output differs from qemu's"; exit 1; }
cmp -s "$work/out.qemu" "$work/out.native" || { echo "native output differs from qemu's"; exit 1; }

ms() { awk -v ns="$1" 'BEGIN { printf "%.0f", ns / 1e6 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "best of $runs runs, $(nproc) cpus, load average $load_before before and $(cut -d' ' -f1 /proc/loadavg) after"
echo "qemu-mipsn32el   $(ms "$q") ms"
echo "trnsp + runtime  $(ms "$r") ms"
echo "native x86-64    $(ms "$n") ms"
echo "qemu / trnsp     $(ratio "$q" "$r")x"
echo "trnsp / native   $(ratio "$r" "$n")x"
