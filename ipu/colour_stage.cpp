/*
 * Runs the colour conversion on the decoder state's own buffers, passed on as flat byte pointers;
 * the size checks hold those buffers to the expected layout.
 */
#include "ipu/colour_stage.h"

#include "ipu/colour_conversion.h"

namespace ipu {

static_assert(sizeof(Macroblock8) == kYcbcrBytes);
static_assert(sizeof(MpegDecoderState::outRgb32) == kRgb32Bytes);

namespace {
u8* rgb32Bytes(State& s) { return &s.decoder.outRgb32[0][0].r; }
}  // namespace

void ipuYuvToRgb32(State& s) { ycbcrToRgb32(&s.decoder.yuv8.y[0][0], rgb32Bytes(s)); }

void ipuApplyThresholds(State& s) { applyThresholds(rgb32Bytes(s), s.threshold0, s.threshold1); }

void ipuConvertMacroblock(State& s, bool signFlip) {
  // The order counts: conversion resets every alpha, and the thresholds compare unsigned
  // components, which the flip would shift, turning 0 into 128.
  ipuYuvToRgb32(s);
  ipuApplyThresholds(s);
  if (signFlip) flipSigns(rgb32Bytes(s));
}

void ipuDitherPack(const Rgb32Pixel source[16][16], u16 destination[16][16], bool dither) {
  static_assert(sizeof(Rgb32Pixel) == 4);
  ditherPack(&source[0][0].r, &destination[0][0], dither);
}

u8 ipuVqIndex(const State& s, const u16 pixels[16][16], int row, int column) {
  return nearestClutIndex(pixels[row & 15][column & 15], s.vqClut);
}

}  // namespace ipu
