#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "records/diagnostics_report.h"
#include "records/function.h"

// Configured stub bindings ("name@address") whose handler the runtime has
// but at whose address no function of `functions` starts: the binding can
// never take effect, since stubs are decided per function start. Records a
// warning (category "stub") for each such address, in address order, and
// returns how many there were. Call it once the function list is complete.
size_t reportUnappliedStubBindings(const std::vector<Function>& functions,
                                   const std::unordered_map<uint32_t, std::string>& stubBindings,
                                   DiagnosticsReport& report);
