#!/usr/bin/env bash
# IPU benchmark: a 640x448 intra-only MPEG-2 stream of 300 pictures, made by
# ffmpeg, decoded in one run by libavcodec alone, by libavcodec with a BT.601
# conversion to RGBA, by IDEC to RGB32 through the exports and by BDEC with
# the host parsing the macroblocks (benchmarks/ipu_benchmark.cpp).
#
#   benchmarks/ipu_benchmark.sh [build dir]
#
# Prints macroblocks per second for each and the ratios, and writes picture
# 100 as libavcodec gave it and as IDEC gave it, side by side, to
# build/benchmark/ipu-picture.png. Needs the linux tree built.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/linux}
program=$build/tests/ipu/streams/ipu_benchmark
work=build/benchmark
[ -x "$program" ] || { echo "no $program (build the linux preset first)" >&2; exit 1; }
mkdir -p "$work"

stream=$work/ipu-640x448.m2v
[ -f "$stream" ] || ffmpeg -nostdin -hide_banner -loglevel error -y \
  -f lavfi -i testsrc2=size=640x448:rate=30 -frames:v 300 -pix_fmt yuv420p \
  -c:v mpeg2video -g 1 -bf 0 -q:v 4 -intra_vlc 1 -vf noise=alls=6:allf=t:all_seed=1 "$stream"
echo "stream: $(stat -c %s "$stream") bytes, 300 pictures of 640x448 (1120 macroblocks each)"

"$program" "$stream" 100 "$work/ipu-picture"
convert "$work/ipu-picture-libavcodec.ppm" "$work/ipu-picture-idec.ppm" +append "$work/ipu-picture.png"
echo "picture 100, libavcodec + swscale left, IDEC right: $work/ipu-picture.png"
