#!/usr/bin/env bash
# Proof that a change of the IPU leaves its pictures alone.
#
#   scripts/check-ipu-pictures-identical.sh record  DIR [ipu_grid_pictures]
#   scripts/check-ipu-pictures-identical.sh compare DIR [ipu_grid_pictures]
#
# record copies the grid's streams (made by ffmpeg at build time from
# tests/ipu/streams/stream_grid.txt) into DIR/inputs and runs the recorder
# (tests/ipu/streams/grid_picture_recorder.cpp, built by the linux preset)
# over them, which writes every picture the IPU makes of them into
# DIR/recorded: BDEC for every macroblock, IDEC for every slice in the
# picture tests' four output forms, and CSC and PACK over BDEC's pictures,
# each command's output followed by CTRL and TOP. compare runs the given
# recorder (default: the linux preset's, as built now) over the same kept
# streams into DIR/current and compares every file byte for byte; it exits 1
# when any differs. The streams are kept at record time, so a later ffmpeg
# or grid change does not enter the comparison.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

mode=${1:-}
dir=${2:-}
program=${3:-$root/build/linux/tests/ipu/streams/ipu_grid_pictures}
if [ -z "$mode" ] || [ -z "$dir" ] || { [ "$mode" != record ] && [ "$mode" != compare ]; }; then
  echo "usage: $0 record|compare DIR [ipu_grid_pictures]" >&2
  exit 2
fi
[ -x "$program" ] || { echo "no recorder at $program (build the linux preset first)" >&2; exit 2; }
program=$(realpath "$program")
streams=$(dirname "$program")/streams
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

# run <target folder>: the recorder over the kept streams.
run() {
  rm -rf "$1"
  "$program" "$dir/inputs/streams" "$1" > /dev/null || { echo "the recorder failed" >&2; exit 1; }
}

case $mode in
  record)
    [ -d "$streams" ] || { echo "no streams at $streams (build the linux preset first)" >&2; exit 2; }
    rm -rf "$dir/inputs"
    mkdir -p "$dir/inputs"
    cp -r "$streams" "$dir/inputs/streams"
    echo "=== recording with $program"
    run "$dir/recorded"
    echo "recorded in $dir/recorded: $(find "$dir/recorded" -type f | wc -l) files," \
      "$(du -sb "$dir/recorded" | cut -f1) bytes"
    ;;
  compare)
    [ -d "$dir/recorded" ] || { echo "nothing recorded in $dir" >&2; exit 2; }
    echo "=== running $program"
    run "$dir/current"
    failed=0
    for stream in "$dir"/recorded/*; do
      name=$(basename "$stream")
      files=0
      bytes=0
      for file in "$stream"/*.bin; do
        now=$dir/current/$name/$(basename "$file")
        if ! cmp -s "$file" "$now"; then
          echo "DIFFERS  $name/$(basename "$file")"
          cmp "$file" "$now" 2>&1 | head -1 | sed 's/^/         /'
          failed=1
        fi
        files=$((files + 1))
        bytes=$((bytes + $(stat -c %s "$file")))
      done
      echo "checked  $name: $files files, $bytes bytes"
    done
    # A file the change added or lost.
    if ! diff -q <(cd "$dir/recorded" && find . -type f | sort) <(cd "$dir/current" && find . -type f | sort) > /dev/null; then
      echo "DIFFERS  the files written:"
      diff <(cd "$dir/recorded" && find . -type f | sort) <(cd "$dir/current" && find . -type f | sort) | head -5
      failed=1
    fi
    if [ $failed -eq 0 ]; then echo "IPU pictures identical"; else echo "IPU pictures DIFFER"; fi
    exit $failed
    ;;
esac
