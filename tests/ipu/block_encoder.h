// A test-side MPEG block encoder built on the standard's code tables as
// typed in mpeg2_code_lists (not on the decoder's tables): DC differentials,
// run/level codes with their sign, escapes in the MPEG-2 and MPEG-1 forms,
// end of block.
#pragma once

#include "tests/ipu/bit_writer.h"

namespace ipu_test {

enum class CoefficientTable { Zero, One };  // Tables B-14, B-15

void putDcDifferential(BitWriter& out, int component, int differential);

// Writes a table code when the table has (run, |level|) and escape is
// false, else an escape with the level in the MPEG-2 (12 bits) or MPEG-1
// (8 or 16 bits) form. first: the first coefficient of a non-intra block,
// where Table B-14 codes run 0, level 1 as "1s".
void putCoefficient(BitWriter& out, CoefficientTable table, int run, int level, bool first, bool mpeg1,
                    bool escape = false);

void putEndOfBlock(BitWriter& out, CoefficientTable table);

// Whether the table has a code for (run, |level|).
bool tableHasCode(CoefficientTable table, int run, int level);

}  // namespace ipu_test
