// What runs when the library is loaded, before any export is called.
#include "vu/cpu_probe.h"
#include "vu/switches.h"

namespace {

struct LoadSetup {
  LoadSetup() {
    probeHostCpu();
    readZorvuSwitches();
  }
};

const LoadSetup loadSetup;

}  // namespace
