#!/usr/bin/env bash
# Proof that a change of trnsp leaves the generated sources alone.
#
#   scripts/check-generated-identical.sh record  DIR [trnsp]
#   scripts/check-generated-identical.sh compare DIR [trnsp]
#
# record builds a set of guest programs with the MIPS cross compiler into
# DIR/inputs (the bundled example, the guest programs and fixtures of the
# tests, the recompiled-code benchmark's program, a synthetic program of
# 13,000 functions and a program of instruction words that reaches every
# decoding path, see make_word_coverage_guest.py), runs trnsp on each in
# both output modes (and a few in low-memory mode) and keeps what it wrote
# in DIR/recorded. compare runs
# the given trnsp (default: the linux preset's) on the same recorded inputs
# into DIR/current and compares every generated file byte for byte; it
# exits 1 when any differs. The inputs are built once, at record time, so
# later changes of the guest sources do not enter the comparison.
#
# Exit status and standard error must match too. trnsp's report is compared
# with its lines sorted (output workers record in completion order); a
# report difference is printed but is not a failure, since the report is not
# generated text.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

mode=${1:-}
dir=${2:-}
trnsp=${3:-$root/build/linux/recompiler/frontend/trnsp}
if [ -z "$mode" ] || [ -z "$dir" ] || { [ "$mode" != record ] && [ "$mode" != compare ]; }; then
  echo "usage: $0 record|compare DIR [trnsp]" >&2
  exit 2
fi
[ -x "$trnsp" ] || { echo "no trnsp at $trnsp (build the linux preset first)" >&2; exit 2; }
trnsp=$(realpath "$trnsp")
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
inputs=$dir/inputs

gcc_mips=mipsel-linux-gnu-gcc
o32=(-march=r5900 -mabi=32 -msoft-float -mno-abicalls -fno-pic -static -nostdlib -Wl,--build-id=none)
n32=(-mabi=n32 -O2 -G0 -ffreestanding -fno-pic -mno-abicalls -static -nostdlib -e _start
     -Wl,-Ttext-segment=0x100000)

# config <name> <single_file_output> [extra lines]: a configuration in the
# input's run folder.
config() {
  printf '[general]\ninput = "%s"\noutput = "out"\nsingle_file_output = %s\n%b' \
    "$inputs/$1.elf" "$2" "${3:-}"
}

build_inputs() {
  rm -rf "$inputs"
  mkdir -p "$inputs"
  local t=$root/tests/recompiler
  echo "=== building the guest programs"
  $gcc_mips "${o32[@]}" -e _start -Wl,-Ttext=0x100000 -O1 -g examples/hello/hello.c -o "$inputs/hello.elf"
  # The example's own configuration (its stub list), with absolute paths.
  sed -e "s|^input = .*|input = \"$inputs/hello.elf\"|" -e 's|^output = .*|output = "out"|' \
    examples/hello/hello.toml > "$inputs/hello.toml"
  for p in arithmetic memory control fpu; do
    $gcc_mips "${n32[@]}" -march=mips3 -I "$t/guest/programs" "$t/guest/programs/$p.c" -o "$inputs/$p.elf"
  done
  $gcc_mips "${n32[@]}" -march=r5900 -mhard-float -msingle-float -I "$t/guest/programs" \
    "$t/guest/programs/float_math.c" -o "$inputs/float_math.elf"
  $gcc_mips "${n32[@]}" -march=mips3 -I "$t/guest/programs" benchmarks/sort_checksum_guest.c \
    -o "$inputs/sort_checksum.elf"
  $gcc_mips "${o32[@]}" -fno-builtin -Wl,-Ttext=0x100000 -O1 -g -e _start \
    "$t/codegen/fixtures/output_guest.c" "$t/codegen/fixtures/output_guest_orphan.S" -o "$inputs/output_guest.elf"
  $gcc_mips "${o32[@]}" -Wl,-Ttext=0x100000 -O1 -g -T "$t/cli/fixtures/initializers.ld" \
    "$t/cli/fixtures/initializers.s" -o "$inputs/initializers.elf"
  $gcc_mips "${o32[@]}" -Wl,-Ttext=0x100000 -O1 -g -Wl,-e,0 -Wl,--emit-relocs \
    "$t/cli/fixtures/relocs.s" -o "$inputs/relocs.elf"

  echo "=== building the synthetic program (13000 functions)"
  mkdir -p "$inputs/synthetic"
  python3 benchmarks/make_guest.py "$inputs/synthetic" 13000 32
  ls "$inputs"/synthetic/guest_*.c | xargs -P 4 -I{} $gcc_mips -march=r5900 -mabi=32 -msoft-float \
    -mno-abicalls -fno-pic -O1 -c {} -o {}.o
  $gcc_mips -march=r5900 -mabi=32 -nostdlib -static -e _start -Wl,--build-id=none \
    "$inputs"/synthetic/*.o -o "$inputs/synthetic.elf"
  rm -rf "$inputs/synthetic"

  echo "=== building the instruction-word program"
  python3 scripts/make_word_coverage_guest.py "$inputs/words.s"
  $gcc_mips "${o32[@]}" -Wl,-Ttext=0x100000 -e w00000 "$inputs/words.s" -o "$inputs/words.elf"
  rm "$inputs/words.s"
  # Every chunk is one function, named by the function map.
  { echo "name,start,end,kind"
    mipsel-linux-gnu-nm -S --defined-only "$inputs/words.elf" | while read -r start size kind name; do
      [[ $name =~ ^w[0-9]+$ ]] && printf '%s,0x%x,0x%x,f\n' "$name" $((16#$start)) $((16#$start + 16#$size))
    done
  } > "$inputs/words.csv"
}

# run_all <target folder>: every input in both output modes.
run_all() {
  local target=$1 name kind single extra
  rm -rf "$target"
  for elf in "$inputs"/*.elf; do
    name=$(basename "$elf" .elf)
    # One file per function, one combined file, and for a few inputs the
    # low-memory mode (no disassembly kept, decoded again for comments).
    for kind in files combined lowmem; do
      case $kind:$name in lowmem:hello | lowmem:words | lowmem:output_guest | files:* | combined:*) ;; *) continue ;; esac
      single=$([ $kind = files ] && echo false || echo true)
      extra=$([ $kind = lowmem ] && echo 'low_memory_mode = true\n' || true)
      local run=$target/$name/$kind
      mkdir -p "$run"
      case $name in
        hello) sed "s|^single_file_output = .*|single_file_output = $single\n$extra|" "$inputs/hello.toml" > "$run/config.toml" ;;
        initializers) config "$name" $single "${extra}stubs = [\"FlushCache@0x200000\"]\n" > "$run/config.toml" ;;
        words) config "$name" $single "${extra}ghidra_output = \"$inputs/words.csv\"\n" > "$run/config.toml" ;;
        *) config "$name" $single "$extra" > "$run/config.toml" ;;
      esac
      local status=0
      (cd "$run" && "$trnsp" config.toml > report.txt 2> stderr.txt) || status=$?
      echo "$status" > "$run/status"
      # The progress lines name the run folder; the events are compared as
      # a set.
      grep -v '^\[recompiler\]' "$run/report.txt" | sort > "$run/report.sorted" || true
      sort "$run/stderr.txt" > "$run/stderr.sorted"
      rm "$run/report.txt" "$run/stderr.txt"
    done
  done
}

case $mode in
  record)
    build_inputs
    echo "=== recording with $trnsp"
    run_all "$dir/recorded"
    echo "recorded in $dir/recorded:"
    du -sh "$dir/recorded" | cut -f1
    ;;
  compare)
    [ -d "$dir/recorded" ] || { echo "nothing recorded in $dir" >&2; exit 2; }
    echo "=== running $trnsp"
    run_all "$dir/current"
    failed=0
    for run in "$dir"/recorded/*/*; do
      rel=${run#"$dir/recorded/"}
      now=$dir/current/$rel
      if ! cmp -s "$run/status" "$now/status"; then
        echo "DIFFERS  $rel: exit status $(cat "$run/status") -> $(cat "$now/status")"
        failed=1
      elif ! diff -r -q "$run/out" "$now/out" > /dev/null 2>&1 && { [ -d "$run/out" ] || [ -d "$now/out" ]; }; then
        echo "DIFFERS  $rel: generated files"
        diff -r -q "$run/out" "$now/out" | head -5 || true
        failed=1
      else
        files=$(find "$run/out" -type f 2>/dev/null | wc -l)
        bytes=$(du -sb "$run/out" 2>/dev/null | cut -f1)
        echo "same     $rel: $files files, ${bytes:-0} bytes"
      fi
      if ! cmp -s "$run/stderr.sorted" "$now/stderr.sorted"; then
        echo "DIFFERS  $rel: standard error"
        diff "$run/stderr.sorted" "$now/stderr.sorted" | head -5 || true
        failed=1
      fi
      if ! cmp -s "$run/report.sorted" "$now/report.sorted"; then
        echo "         $rel: report differs:"
        # (diff's own status would end the script under pipefail)
        diff "$run/report.sorted" "$now/report.sorted" | head -10 | sed 's/^/           /' || true
      fi
    done
    if [ $failed -eq 0 ]; then echo "generated sources identical"; else echo "generated sources DIFFER"; fi
    exit $failed
    ;;
esac
