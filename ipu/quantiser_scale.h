// quantiser_scale_code (5 bits) to quantiser_scale, for both mappings of
// MPEG-2 video: the linear one (twice the code) and the non-linear one that
// q_scale_type selects.
#pragma once

#include "common/types.h"

namespace ipu {

// The non-linear quantiser_scale of MPEG-2 video, by quantiser_scale_code.
// Code 0 is forbidden in a stream; it maps to 0 like the linear scale.
inline constexpr u8 kNonLinearQuantiserScale[32] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 12, 14, 16, 18,  20,  22,
    24, 28, 32, 36, 40, 44, 48, 52, 56, 64, 72, 80, 88, 96, 104, 112};

constexpr s32 quantiserScaleFromCode(u32 code, bool nonLinear) {
  code &= 0x1F;
  return nonLinear ? kNonLinearQuantiserScale[code] : static_cast<s32>(code * 2);
}

}  // namespace ipu
