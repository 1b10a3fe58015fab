// What runs when the library is loaded, before any export is called.
#include "vu/cpu_probe.h"
#include "vu/microvu/state_memo.h"
#include "vu/switches.h"

namespace {

struct LoadSetup {
  LoadSetup() {
    probeHostCpu();
    readZorvuSwitches();
    zorvuStateMemo();  // created empty, with the memo switches just read
  }
};

const LoadSetup loadSetup;

}  // namespace
