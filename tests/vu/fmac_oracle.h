// An independent model of the FMAC arithmetic, checked against the
// interpreter's handlers over random and edge-biased operands.
//
// The model computes every result in double precision under round toward
// zero (a binary32 product is exact in double, and a truncation to double
// followed by a truncation to binary32 equals one truncation to binary32),
// then narrows to binary32 by bit manipulation: truncated mantissa, the
// largest finite value past the top of the range, a zero of the same sign
// below the normal range. Operand conversion, the result clamp and the MAC
// and status words are written again here from the instruction set's rules.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fmacoracle {

using u32 = std::uint32_t;
using u64 = std::uint64_t;

enum class Family { Add, Sub, Mul, Madd, Msub, Adda, Suba, Mula, Madda, Msuba, Opmula, Opmsub };
constexpr int kFamilyCount = 12;
const char* familyName(Family f);

struct Outcome {
  u64 checked = 0;
  u64 mismatches = 0;
  // What the model's exact results were, per written component.
  u64 nanResults = 0;                        // NaN operands or invalid operations
  u64 infinities = 0;                        // an infinite operand carried through
  u64 saturated = 0;                         // finite results past the largest value
  u64 flushed = 0;                           // non-zero results below the normal range
  u64 zeros = 0;                             // exact zeros
  std::vector<std::string> firstMismatches;  // up to a handful, for the report
};

// Runs `count` random instructions of the family (all operand forms, both
// units, VU0 and VU1 clamp modes 0 and 1, random dest masks and register
// aliasing) and compares destination, ACC, MAC and status words bit for
// bit with the model. The caller holds the VU floating-point mode.
Outcome runFamily(Family family, u64 count, u64 seed);

// The model's pieces, exposed for spot checks.
u32 narrowTowardZero(double x);
u32 normalizeModel(u32 bits, bool vu0Clamp);

}  // namespace fmacoracle
