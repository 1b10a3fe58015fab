#pragma once

#include <cstdint>
#include <iosfwd>
#include <mutex>
#include <string>
#include <vector>

// How bad one report entry is. Stored as a plain 32-bit value: an entry
// recorded with any other number prints as "unknown".
enum class Severity : int32_t {
  Info = 0,
  Warning = 1,
  Error = 2,
};

// One thing that happened during a run: what (category, message) and,
// optionally, in which guest function and at which guest address.
struct DiagnosticEvent {
  Severity severity = Severity::Info;
  std::string category;
  std::string message;
  std::string functionName;
  uint32_t address = 0;
  bool hasAddress = false;
};

// The run's counters; all start at 0 and only grow (the four ELF figures
// are overwritten once by setElfStats).
struct DiagnosticCounters {
  uint64_t functionsDiscovered = 0;
  uint64_t symbols = 0;
  uint64_t sections = 0;
  uint64_t relocations = 0;
  uint64_t functionsProcessed = 0;
  uint64_t functionsDozoviiled = 0;
  uint64_t functionsStubbed = 0;
  uint64_t functionsSkipped = 0;
  uint64_t decodeFailures = 0;
  uint64_t additionalEntryPoints = 0;
  uint64_t generatedFunctions = 0;
  uint64_t unhandledInstructions = 0;
  uint64_t indirectFallbackPromotions = 0;
  uint64_t promotedFallbackEntries = 0;
  uint64_t correctnessFallbacks = 0;
  uint64_t correctnessFailures = 0;
};

// "0x" and lower-case hexadecimal without leading zeros (255 -> "0xff").
std::string formatAddress(uint32_t address);

// The recompiler's one collector of counters and events. Every operation
// takes the one mutex for its whole duration, so entries recorded from the
// output workers keep a total order and progress lines never interleave
// with a printed report. Recording never stops the run.
class DiagnosticsReport {
 public:
  DiagnosticsReport() = default;
  DiagnosticsReport(const DiagnosticsReport&) = delete;
  DiagnosticsReport& operator=(const DiagnosticsReport&) = delete;

  void addEvent(Severity severity, const std::string& category, const std::string& message,
                const std::string& functionName, uint32_t address, bool hasAddress);
  void info(const std::string& category, const std::string& message);
  void warning(const std::string& category, const std::string& message);
  void warningAt(const std::string& category, const std::string& functionName, uint32_t address,
                 const std::string& message);
  void error(const std::string& category, const std::string& message);
  void errorAt(const std::string& category, const std::string& functionName, uint32_t address,
               const std::string& message);

  // Progress line on standard output: "[recompiler] " + message, flushed.
  void log(const std::string& message);

  void setElfStats(uint64_t functions, uint64_t symbols, uint64_t sections, uint64_t relocations);
  void noteFunctionProcessed();
  void noteDozoviiled();
  void noteStub();
  void noteSkipped();
  void noteDecodeFailure();
  void addAdditionalEntryPoints(uint64_t count);
  void addGeneratedFunctions(uint64_t count);
  void noteCorrectnessFallback();
  void noteCorrectnessFailure();

  // An indirect jump or call whose targets are unknown; the caller already
  // turned `promoted` instructions into fallback entries.
  void recordUnresolvedIndirect(const std::string& functionName, const std::vector<uint32_t>& addresses,
                                uint64_t promoted);
  // An instruction the code generator cannot translate.
  void recordUnhandledInstruction(const std::string& functionName, uint32_t address, uint32_t raw,
                                  const std::string& text);

  // The end-of-run report.
  void print(std::ostream& out) const;

  // Consistent copies, for callers and tests that inspect the report.
  DiagnosticCounters counters() const;
  std::vector<DiagnosticEvent> events() const;

 private:
  mutable std::mutex mutex_;
  DiagnosticCounters counters_;
  std::vector<DiagnosticEvent> events_;
};
