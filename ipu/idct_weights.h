// The constants of the IPU's integer IDCT, shared by its scalar and vector
// forms.
#pragma once

namespace ipu::idct {

// 2048 * sqrt(2) * cos(k * pi / 16)
constexpr int W1 = 2841;
constexpr int W2 = 2676;
constexpr int W3 = 2408;
constexpr int W5 = 1609;
constexpr int W6 = 1108;
constexpr int W7 = 565;
// 256 / sqrt(2)
constexpr int kHalfSqrt2 = 181;

}  // namespace ipu::idct
