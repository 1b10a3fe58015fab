// Long run of the FMAC model comparison: vu_fmac_oracle [count per family]
// [seed]. Prints one line per family and exits 1 on any mismatch.
#include <cstdio>
#include <cstdlib>

#include "fmac_oracle.h"
#include "vu/fp_mode.h"
#include "vu/vu_context.h"
#include "vu/vu_settings.h"

// Walks the Family values from 0 up to kFamilyCount, giving each the same count and seed, and
// folds mismatches into the exit status. runFamily needs the VU floating-point mode, so that mode
// is set before the loop and the host's own MXCSR comes back at the end. An argument that is not a
// number reads as 0.
int main(int argc, char** argv) {
  const unsigned long long count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
  const unsigned long long seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 2;
  resetVuState();
  const u32 saved = readMxcsr();
  writeMxcsr(kVuMxcsr);
  int status = 0;
  for (int f = 0; f < fmacoracle::kFamilyCount; ++f) {
    const auto family = static_cast<fmacoracle::Family>(f);
    const fmacoracle::Outcome out = fmacoracle::runFamily(family, count, seed);
    // Printing runs in the host's floating-point mode; the VU mode must be back before the next
    // family starts.
    writeMxcsr(saved);
    std::printf(
        "%-7s %llu checked, %llu mismatches; components with NaN %llu, infinity %llu, "
        "saturated %llu, flushed %llu, zero %llu\n",
        fmacoracle::familyName(family), static_cast<unsigned long long>(out.checked),
        static_cast<unsigned long long>(out.mismatches), static_cast<unsigned long long>(out.nanResults),
        static_cast<unsigned long long>(out.infinities), static_cast<unsigned long long>(out.saturated),
        static_cast<unsigned long long>(out.flushed), static_cast<unsigned long long>(out.zeros));
    for (const std::string& m : out.firstMismatches) std::printf("  %s\n", m.c_str());
    writeMxcsr(kVuMxcsr);
    if (out.mismatches) status = 1;
  }
  writeMxcsr(saved);
  return status;
}
