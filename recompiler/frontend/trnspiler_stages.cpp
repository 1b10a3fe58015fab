// Stages of a run that other parts of the recompiler provide. A trnsp built
// before such a part is present fails the run where it would be needed,
// naming what is missing, rather than producing an incomplete result.
#include <stdexcept>

#include "frontend/trnspiler.h"

#if !VD_HAVE_Trnspiler_decodeFunction
bool Trnspiler::decodeFunction(Function&) {
  throw std::runtime_error("instruction decoding is not built into this trnsp");
}
#endif

#if !VD_HAVE_Trnspiler_discoverAdditionalEntryPoints
void Trnspiler::discoverAdditionalEntryPoints() {
  throw std::runtime_error("entry point discovery is not built into this trnsp");
}
#endif

#if !VD_HAVE_Trnspiler_generateOutput
void Trnspiler::generateOutput() {
  const std::string missing = "the output stage is not built into this trnsp";
  report.error("output", missing);
  printReport();
  throw std::runtime_error(missing);
}
#endif
