// trnsp's configuration file as the configuration manager reads it, with
// the stub, skip and entry lists read the way the run reads them. A
// refused file is refused with the configuration error; a read one keeps
// its worker count inside the clamp.
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include "frontend/config_manager.h"
#include "fuzz_support.h"
#include "records/diagnostics_report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::MemoryFile file("trnsp.toml");
  file.set(std::string_view(reinterpret_cast<const char*>(data), size));

  DiagnosticsReport report;
  ConfigManager manager(file.path());
  manager.setDiagnostics(&report);
  DozoviilerConfig config;
  try {
    config = manager.loadConfig();
  } catch (const std::exception&) {
    bool named = false;
    for (const DiagnosticEvent& event : report.events())
      named = named || event.message.rfind("Error parsing configuration file: ", 0) == 0;
    fuzz::check(named, "a refused configuration without the configuration error");
    return 0;
  }
  const int64_t workers = config.output_worker_threads;
  fuzz::check(workers >= 0 && workers <= 2 * int64_t(std::thread::hardware_concurrency()),
              "the worker count escaped its clamp");
  for (const auto* list : {&config.stubs, &config.skip, &config.entries}) {
    for (const std::string& entry : *list) {
      const StubSpec stub = parseStubSpec(entry);
      fuzz::check(stub.hasAddress || !stub.name.empty() || trimWhitespace(entry).empty(),
                  "an entry read as neither a name nor an address");
    }
  }
  return 0;
}
