#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "records/dozoviiler_config.h"

class DiagnosticsReport;

// One entry of the skip, stubs, entry_points or untracked_stubs lists:
// a name, an address, or "name@address".
struct StubSpec {
  std::string name;
  uint32_t address = 0;
  bool hasAddress = false;
};

// Reads the recompiler's TOML configuration file. Failures are thrown after
// they are recorded under "config" (when a report is set).
class ConfigManager {
 public:
  explicit ConfigManager(std::string path);

  void setDiagnostics(DiagnosticsReport* report);
  DozoviilerConfig loadConfig() const;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  DiagnosticsReport* report_ = nullptr;
};

StubSpec parseStubSpec(std::string_view text);

// Without leading and trailing space, tab, LF, VT, FF and CR.
std::string trimWhitespace(std::string_view text);

// A whole text as a 32-bit guest address (base prefixes, nothing may
// follow the number).
bool tryParseAddress(std::string_view text, uint32_t* value);
