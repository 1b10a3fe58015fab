#!/usr/bin/env bash
# Configuration parse time against line length: trnsp reads configurations
# whose lines are arrays of addresses, each line exactly L bytes long, in
# files of a fixed total size, and prints the time of each run (the ELF the
# configuration names is missing, so the run ends right after parsing), in
# seconds of wall time and of processor time in the program (the latter
# moves less on a busy machine).
#
#   benchmarks/config_line_benchmark.sh [trnsp] [MiB] [lengths...]
#
# Defaults: the linux preset's trnsp, 4 MiB files, line lengths 80 to
# 32768. A trnsp that refuses long lines shows it in the last column.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
trnsp=${1:-$root/build/linux/recompiler/frontend/trnsp}
mib=${2:-4}
shift $(( $# > 2 ? 2 : $# ))
lengths=("$@")
[ ${#lengths[@]} -gt 0 ] || lengths=(80 1024 2048 4096 8192 16384 32768)
[ -x "$trnsp" ] || { echo "no trnsp at $trnsp (build the linux preset first)" >&2; exit 1; }
trnsp=$(realpath "$trnsp")
work=$root/build/benchmark/config_lines
mkdir -p "$work"

printf '%8s %8s %6s %9s %9s  %s\n' length lines MiB wall cpu result
for length in "${lengths[@]}"; do
  lines=$(( mib * 1024 * 1024 / (length + 1) ))
  python3 - "$length" "$lines" "$work/config.toml" <<'PY'
import sys
length, lines, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
with open(out, "w") as f:
    for i in range(lines):
        line = "key_%08d = [" % i
        while len(line) + 14 < length:
            line += '"0x00100000", '
        line += '"0x1"]'
        f.write(line.ljust(length) + "\n")
    f.write('[general]\ninput = "missing.elf"\noutput = "out"\n')
PY
  report=$(cd "$work" && { /usr/bin/time -f "time %e %U" "$trnsp" config.toml 2>&1 || true; })
  read -r wall cpu < <(sed -n 's/^time //p' <<<"$report")
  if grep -q "more than a configuration line may hold" <<<"$report"; then result=refused; else result=parsed; fi
  printf '%8d %8d %6d %9.2f %9.2f  %s\n' "$length" "$lines" "$mib" "$wall" "$cpu" "$result"
done
