#!/usr/bin/env bash
# Output benchmark: trnsp on large synthetic guest programs against the
# cross binutils' disassembly of the same files, timed in the same run.
#
#   benchmarks/output_benchmark.sh [functions] [trnsp]
#
# Builds two guest ELF files with the MIPS cross compiler, one with
# `functions` functions (default 13000, just over half a million instructions)
# and one with twice as many, then times, for each file, three runs of
#   - mipsel-linux-gnu-objdump -d (output to /dev/null),
#   - trnsp with its default worker count, one file per function,
#   - trnsp with its default worker count, one combined file,
# and prints the median of each with the instruction count. The last lines
# give trnsp's time against objdump's and the growth from the smaller file
# to the larger one.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
functions=${1:-13000}
trnsp=${2:-$root/build/linux/recompiler/frontend/trnsp}
work=$root/build/benchmark
runs=3

[ -x "$trnsp" ] || { echo "no trnsp at $trnsp (build the linux preset first)" >&2; exit 1; }
mkdir -p "$work"

guest_flags=(-march=r5900 -mabi=32 -msoft-float -mno-abicalls -fno-pic -O1)

# build_guest <name> <function count>
build_guest() {
  local dir=$work/$1
  if [ -f "$dir/guest.elf" ] && [ "$(cat "$dir/count" 2>/dev/null)" = "$2" ]; then return; fi
  rm -rf "$dir"
  mkdir -p "$dir/src"
  python3 "$root/benchmarks/make_guest.py" "$dir/src" "$2" 32
  ls "$dir"/src/guest_*.c | xargs -P "$(nproc)" -I{} mipsel-linux-gnu-gcc "${guest_flags[@]}" -c {} -o {}.o
  mipsel-linux-gnu-gcc -march=r5900 -mabi=32 -nostdlib -static -e _start \
    -Wl,--build-id=none "$dir"/src/*.o -o "$dir/guest.elf"
  echo "$2" > "$dir/count"
}

# seconds <command...>: wall time of one run in seconds
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" > /dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

median() { printf '%s\n' "$@" | sort -g | sed -n "$(( ($# + 1) / 2 ))p"; }

# Removing the previous run's output (thousands of files) is not part of
# trnsp's time: it happens before the clock starts.
prepare_trnsp() {  # <dir> <combined: true|false>
  rm -rf "$1/out"
  printf '[general]\ninput = "guest.elf"\noutput = "out"\nsingle_file_output = %s\n' "$2" > "$1/config-$2.toml"
}

run_trnsp() {  # <dir> <combined: true|false>
  (cd "$1" && "$trnsp" "config-$2.toml")
}

start_load=$(cut -d' ' -f1-3 /proc/loadavg)
declare -A result
for size in base double; do
  count=$functions
  [ $size = double ] && count=$((functions * 2))
  build_guest $size $count
  dir=$work/$size
  instructions=$(mipsel-linux-gnu-objdump -d "$dir/guest.elf" | grep -cE '^ +[0-9a-f]+:\s')
  objdump_times=() files_times=() combined_times=()
  for ((i = 0; i < runs; ++i)); do
    objdump_times+=("$(seconds mipsel-linux-gnu-objdump -d "$dir/guest.elf")")
    prepare_trnsp "$dir" false
    files_times+=("$(seconds run_trnsp "$dir" false)")
    prepare_trnsp "$dir" true
    combined_times+=("$(seconds run_trnsp "$dir" true)")
  done
  result[$size.instructions]=$instructions
  result[$size.objdump]=$(median "${objdump_times[@]}")
  result[$size.files]=$(median "${files_times[@]}")
  result[$size.combined]=$(median "${combined_times[@]}")
done

printf '%-8s %12s %12s %16s %16s\n' input instructions "objdump -d" "trnsp (files)" "trnsp (combined)"
for size in base double; do
  printf '%-8s %12s %11.2fs %15.2fs %15.2fs\n' $size "${result[$size.instructions]}" "${result[$size.objdump]}" \
    "${result[$size.files]}" "${result[$size.combined]}"
done
printf 'trnsp / objdump (base):   files %.2f, combined %.2f\n' \
  "$(echo "${result[base.files]} / ${result[base.objdump]}" | bc -l)" \
  "$(echo "${result[base.combined]} / ${result[base.objdump]}" | bc -l)"
printf 'double / base:            objdump %.2f, files %.2f, combined %.2f\n' \
  "$(echo "${result[double.objdump]} / ${result[base.objdump]}" | bc -l)" \
  "$(echo "${result[double.files]} / ${result[base.files]}" | bc -l)" \
  "$(echo "${result[double.combined]} / ${result[base.combined]}" | bc -l)"
echo "hardware threads: $(nproc); trnsp default workers: $(( $(nproc) > 1 ? $(nproc) - 1 : 1 ))"
echo "load average (1, 5, 15 min): at the start $start_load, at the end $(cut -d' ' -f1-3 /proc/loadavg)"
