/*
 * Gathers counters and events from the run and turns them into a text report. The severity-named
 * methods all funnel into addEvent, while the two record methods raise counters and append an
 * event under a single lock, so a reader never sees one without the other. Reading takes the same
 * lock, so it can happen while other threads still record. The mutex is not recursive: code that
 * holds it must not call another method that locks.
 */
#include "records/diagnostics_report.h"

#include <iostream>
#include <ostream>

#include <fmt/format.h>

std::string formatAddress(uint32_t address) { return fmt::format("0x{:x}", address); }

namespace {

const char* severityWord(Severity severity) {
  // There is no default case, so a compiler that checks enum switches can point out a severity
  // added without a word here.
  switch (severity) {
    case Severity::Info: return "info";
    case Severity::Warning: return "warning";
    case Severity::Error: return "error";
  }
  return "unknown";
}

}  // namespace

void DiagnosticsReport::addEvent(Severity severity, const std::string& category, const std::string& message,
                                 const std::string& functionName, uint32_t address, bool hasAddress) {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.push_back(DiagnosticEvent{severity, category, message, functionName, address, hasAddress});
}

void DiagnosticsReport::info(const std::string& category, const std::string& message) {
  // The 0 is only a filler: hasAddress false is what marks the address as absent, and the empty
  // function name makes print leave that field out too.
  addEvent(Severity::Info, category, message, std::string(), 0, false);
}

void DiagnosticsReport::warning(const std::string& category, const std::string& message) {
  addEvent(Severity::Warning, category, message, std::string(), 0, false);
}

void DiagnosticsReport::warningAt(const std::string& category, const std::string& functionName, uint32_t address,
                                  const std::string& message) {
  // addEvent takes the message before the function name, the reverse of this signature. Both are
  // strings, so swapping them would still compile.
  addEvent(Severity::Warning, category, message, functionName, address, true);
}

void DiagnosticsReport::error(const std::string& category, const std::string& message) {
  addEvent(Severity::Error, category, message, std::string(), 0, false);
}

void DiagnosticsReport::errorAt(const std::string& category, const std::string& functionName, uint32_t address,
                                const std::string& message) {
  addEvent(Severity::Error, category, message, functionName, address, true);
}

// Writes to the console only; no event is stored, so the message does not appear in print's
// output.
void DiagnosticsReport::log(const std::string& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::cout << "[recompiler] " << message << std::endl;
}

void DiagnosticsReport::setElfStats(uint64_t functions, uint64_t symbols, uint64_t sections, uint64_t relocations) {
  std::lock_guard<std::mutex> lock(mutex_);
  counters_.functionsDiscovered = functions;
  counters_.symbols = symbols;
  counters_.sections = sections;
  counters_.relocations = relocations;
}

// Each use defines one method that locks and adds one to the named field, without recording an
// event. A new counter also needs its declaration in the class and an output line in print.
#define VD_REPORT_COUNTER_OP(op, field)       \
  void DiagnosticsReport::op() {              \
    std::lock_guard<std::mutex> lock(mutex_); \
    ++counters_.field;                        \
  }
VD_REPORT_COUNTER_OP(noteFunctionProcessed, functionsProcessed)
VD_REPORT_COUNTER_OP(noteDozoviiled, functionsDozoviiled)
VD_REPORT_COUNTER_OP(noteStub, functionsStubbed)
VD_REPORT_COUNTER_OP(noteSkipped, functionsSkipped)
VD_REPORT_COUNTER_OP(noteDecodeFailure, decodeFailures)
VD_REPORT_COUNTER_OP(noteCorrectnessFallback, correctnessFallbacks)
VD_REPORT_COUNTER_OP(noteCorrectnessFailure, correctnessFailures)
#undef VD_REPORT_COUNTER_OP

void DiagnosticsReport::addAdditionalEntryPoints(uint64_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  counters_.additionalEntryPoints += count;
}

void DiagnosticsReport::addGeneratedFunctions(uint64_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  counters_.generatedFunctions += count;
}

void DiagnosticsReport::recordUnresolvedIndirect(const std::string& functionName,
                                                 const std::vector<uint32_t>& addresses, uint64_t promoted) {
  // The text is built before locking, so other threads don't wait for the formatting. Addresses
  // 0x1000 and 0x1008 with promoted 1 give "unresolved JR/JALR at 0x1000 0x1008; promoted 1
  // fallback entry"; 0 or 2 would give "entries".
  std::string message = "unresolved JR/JALR at";
  for (uint32_t address : addresses) {
    message += ' ';
    message += formatAddress(address);
  }
  message += fmt::format("; promoted {} fallback entr{}", promoted, promoted == 1 ? "y" : "ies");

  std::lock_guard<std::mutex> lock(mutex_);
  // Goes up by one per call, however many addresses are listed; the entries themselves are summed
  // in the next counter.
  ++counters_.indirectFallbackPromotions;
  counters_.promotedFallbackEntries += promoted;
  // An event holds a single address, so the first stands for the list and the rest survive only in
  // the message. The check also keeps front() from being called on an empty vector, which is
  // undefined.
  const bool hasAddress = !addresses.empty();
  events_.push_back(DiagnosticEvent{Severity::Warning, "control-flow", message, functionName,
                                    hasAddress ? addresses.front() : 0, hasAddress});
}

void DiagnosticsReport::recordUnhandledInstruction(const std::string& functionName, uint32_t address, uint32_t raw,
                                                   const std::string& text) {
  std::string message = fmt::format("{} raw=0x{:x}", text, raw);

  std::lock_guard<std::mutex> lock(mutex_);
  ++counters_.unhandledInstructions;
  // Appended directly, because addEvent would try to lock the mutex already held here.
  events_.push_back(DiagnosticEvent{Severity::Error, "unhandled-instruction", message, functionName, address, true});
}

void DiagnosticsReport::print(std::ostream& out) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const DiagnosticCounters& c = counters_;
  // Warnings and errors are counted from the stored events, which includes those added by the
  // record methods. Info events are listed below but not totalled.
  uint64_t warnings = 0;
  uint64_t errors = 0;
  for (const DiagnosticEvent& event : events_) {
    if (event.severity == Severity::Warning) ++warnings;
    if (event.severity == Severity::Error) ++errors;
  }

  out << std::endl;
  out << "========== Trnsp report ==========" << std::endl;
  out << "Functions discovered: " << c.functionsDiscovered << std::endl;
  out << "Symbols: " << c.symbols << ", sections: " << c.sections << ", relocations: " << c.relocations << std::endl;
  out << "Functions processed: " << c.functionsProcessed << ", recompiled: " << c.functionsDozoviiled
      << ", stubs: " << c.functionsStubbed << ", skipped: " << c.functionsSkipped
      << ", decode failures: " << c.decodeFailures << std::endl;
  out << "Additional entrypoints: " << c.additionalEntryPoints << std::endl;
  out << "Generated functions: " << c.generatedFunctions << std::endl;
  out << "Indirect fallback promotions: " << c.indirectFallbackPromotions << " (" << c.promotedFallbackEntries
      << " fallback entries)" << std::endl;
  out << "Unhandled instructions: " << c.unhandledInstructions << std::endl;
  out << "Correctness-critical guest fallbacks: " << c.correctnessFallbacks << ", failures: " << c.correctnessFailures
      << std::endl;
  out << "Warnings: " << warnings << ", errors: " << errors << std::endl;
  if (!events_.empty()) {
    out << std::endl;
    out << "Events:" << std::endl;
    // Events come out in the order they were recorded, for example "  [error]
    // unhandled-instruction function=f addr=0x1000 - ...".
    for (const DiagnosticEvent& event : events_) {
      out << "  [" << severityWord(event.severity) << "] " << event.category;
      if (!event.functionName.empty()) out << " function=" << event.functionName;
      if (event.hasAddress) out << " addr=" << formatAddress(event.address);
      out << " - " << event.message << std::endl;
    }
  }
  out << std::string(38, '=') << std::endl;
}

DiagnosticCounters DiagnosticsReport::counters() const {
  // The copy is made before the lock is released. Separate calls to counters and events can still
  // differ by whatever was recorded in between.
  std::lock_guard<std::mutex> lock(mutex_);
  return counters_;
}

std::vector<DiagnosticEvent> DiagnosticsReport::events() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}
