// Sample-by-sample comparison of 8-bit planes.
#pragma once

#include "common/types.h"

namespace ipustreams {

struct PlaneStats {
  long samples = 0;
  long identical = 0;
  int maxAbsDiff = 0;
  double squaredError = 0;

  double identicalFraction() const;
  double psnr() const;  // dB for 8-bit samples; infinity when identical
};

// Adds the differences of a width x height plane pair to the figures.
void addPlane(PlaneStats* stats, const u8* a, int strideA, const u8* b, int strideB, int width, int height);

}  // namespace ipustreams
