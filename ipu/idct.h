// The IPU's integer 8x8 inverse DCT and the two block stores built on it.
//
// Input is a coefficient block in the storage order of mpeg_tables.h; the
// transform runs in place and leaves the samples in natural raster order
// (row r at entries 8r..8r+7). Its results are defined to the bit: every
// decoded sample of the IPU depends on this exact rounding.
#pragma once

#include "common/types.h"

namespace ipu {

void inverseDct(s16 block[64]);
// The same transform step by step in plain integer code: the definition
// that the vector form in idct_simd.cpp reproduces to the bit.
void inverseDctScalar(s16 block[64]);

// IDCT, then 8 rows of 8 samples clamped to 0..255 at dest + r * stride;
// leaves the block all zero.
void idctStoreIntra(s16 block[64], u8* dest, int stride);
void idctStoreIntraScalar(s16 block[64], u8* dest, int stride);

// IDCT, then 8 rows of 8 unclamped 16-bit results at dest + r * stride
// (elements); leaves the block all zero.
void idctStoreNonIntra(s16 block[64], s16* dest, int stride);

}  // namespace ipu
