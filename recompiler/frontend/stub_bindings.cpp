/*
 * Finds configured bindings that match no function start and warns about them. Only names the
 * runtime knows are reported; a binding with an unknown name is passed over here.
 */
#include "frontend/stub_bindings.h"

#include <algorithm>
#include <unordered_set>

#include "records/runtime_names.h"

size_t reportUnappliedStubBindings(const std::vector<Function>& functions,
                                   const std::unordered_map<uint32_t, std::string>& stubBindings,
                                   DiagnosticsReport& report) {
  std::unordered_set<uint32_t> starts;
  for (const Function& f : functions) starts.insert(f.start);
  std::vector<uint32_t> unapplied;
  for (const auto& [address, name] : stubBindings) {
    if (!starts.count(address) && classifyRuntimeName(name) != kRuntimeNameUnknown) unapplied.push_back(address);
  }
  // The map has no fixed order; sorting keeps the warnings in the same order from run to run.
  std::sort(unapplied.begin(), unapplied.end());
  for (uint32_t address : unapplied) {
    const std::string& name = stubBindings.at(address);
    report.warningAt("stub", name, address,
                     "Configured stub '" + name + "@" + formatAddress(address) +
                         "' names no discovered function start; the handler is not bound");
  }
  return unapplied.size();
}
