/*
 * Accumulates per-sample difference figures over any number of plane pairs and derives summary
 * ratios from them on request.
 */
#include "plane_stats.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace ipustreams {

double PlaneStats::identicalFraction() const {
  return samples ? static_cast<double>(identical) / static_cast<double>(samples) : 1.0;
}

// A mean squared error of 1, such as 256 samples with squaredError 256, gives about 48.1 dB; zero
// error returns early, before the division.
double PlaneStats::psnr() const {
  if (squaredError == 0) return std::numeric_limits<double>::infinity();
  return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(samples) / squaredError);
}

void addPlane(PlaneStats* s, const u8* a, int strideA, const u8* b, int strideB, int width, int height) {
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      const int d = std::abs(int(a[r * strideA + c]) - int(b[r * strideB + c]));
      if (d > s->maxAbsDiff) s->maxAbsDiff = d;
      if (d == 0) ++s->identical;
      s->squaredError += double(d) * d;
      ++s->samples;
    }
  }
}

}  // namespace ipustreams
