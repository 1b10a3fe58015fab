// The function table through which the game's runtime finds generated code
// by guest address: one slot per 4-byte guest word between the lowest and the
// highest registered address.
#include "codegen/registration.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "codegen/code_generator.h"
#include "codegen/output_headers.h"
#include "records/diagnostics_report.h"
#include "records/runtime_names.h"

namespace {

// Registrations in acceptance order; the first name for an address wins.
class RegistrationList {
 public:
  // The report may be null; then the exception alone carries the failure.
  explicit RegistrationList(DiagnosticsReport* report) : report_(report) {}

  void add(uint32_t address, const std::string& name) {
    if (name.empty()) return;
    // Slots are found by dividing by 4, so 0x100002 would land in the slot of 0x100000. An empty
    // name has already returned by now, whatever its address.
    if (address % 4 != 0) {
      const std::string message = fmt::format("Unaligned function table entry for {} at 0x{:x}", name, address);
      if (report_) report_->errorAt("function-table", name, address, message);
      throw std::runtime_error(message);
    }
    if (accepted_.insert(address).second) entries_.emplace_back(address, name);
  }

  // Handed out for sorting in place once everything is added.
  std::vector<std::pair<uint32_t, std::string>>& entries() { return entries_; }

 private:
  DiagnosticsReport* report_;
  std::unordered_set<uint32_t> accepted_;
  std::vector<std::pair<uint32_t, std::string>> entries_;
};

}  // namespace

std::string registrationSource(const CodeGenerator& generator, const std::vector<Function>& functions) {
  using Named = std::pair<uint32_t, std::string>;
  // The groups exist for precedence: they are added one after another below, and an address
  // already taken keeps its name.
  std::vector<Named> recompiled, kernelStubs, otherStubs, skipped;
  for (const Function& function : functions) {
    if (!hasOutput(function)) continue;
    Named entry(function.start, generator.getFunctionName(function.start));
    // Tested before isStub, so a function with both flags counts as skipped.
    if (function.isSkipped) {
      skipped.push_back(std::move(entry));
    } else if (function.isStub) {
      (classifyRuntimeName(function.name) == kRuntimeNameSyscall ? kernelStubs : otherStubs)
          .push_back(std::move(entry));
    } else {
      recompiled.push_back(std::move(entry));
    }
  }

  const ElfLayoutInfo& layout = generator.layout();
  RegistrationList list(generator.report());
  // The entry point first, so that its name wins over every other one.
  if (layout.valid) {
    std::string name = layout.entryFunctionName;
    // The generator's name is only a fallback for an entry point the layout leaves unnamed.
    if (name.empty()) name = generator.getFunctionName(layout.entry);
    if (name.empty()) {
      throw std::runtime_error(
          fmt::format("No entry function name available for registration. "
                      "No function starts at the ELF entry point 0x{:x}.",
                      layout.entry));
    }
    list.add(layout.entry, name);
  }
  for (const auto& [address, name] : recompiled) list.add(address, name);
  // A resumable address maps to the function that owns it. Coming after the recompiled functions,
  // it cannot displace the start of one, but it does win over a stub or skipped function at the
  // same address.
  for (const auto& [owner, addresses] : generator.resumableEntries()) {
    const std::string name = generator.getFunctionName(owner);
    if (name.empty()) continue;
    // Sorting a copy leaves the generator's list alone and makes the owner's lowest unaligned
    // address the one reported.
    std::vector<uint32_t> sorted = addresses;
    std::sort(sorted.begin(), sorted.end());
    for (uint32_t address : sorted) list.add(address, name);
  }
  for (const auto& [address, name] : otherStubs) list.add(address, name);
  for (const auto& [address, name] : kernelStubs) list.add(address, name);
  for (const auto& [address, name] : skipped) list.add(address, name);

  auto& entries = list.entries();
  // Addresses are unique by now, so comparing them alone gives one fixed order.
  std::sort(entries.begin(), entries.end(), [](const Named& a, const Named& b) { return a.first < b.first; });

  uint32_t base = 0, end = 0, slots = 0;
  if (!entries.empty()) {
    base = entries.front().first & ~3u;
    // The end is exclusive, one word past the last entry. Entries from 0x100000 to 0x100010 give
    // an end of 0x100014 and 5 slots.
    end = (entries.back().first + 7u) & ~3u;
    slots = (end - base) / 4;
  }

  // One line per entry of a table that can hold hundreds of thousands:
  // formatted straight into the one text.
  fmt::memory_buffer text;
  const auto put = [&text](std::string_view piece) { text.append(piece.data(), piece.data() + piece.size()); };
  // Only an estimate; the buffer grows if names are longer.
  text.reserve(512 + entries.size() * 72);
  put("#include \"ps2_runtime.h\"\n#include <trnspiled_functions.h>\n#include \"ps2_stubs.h\"\n"
      "#include <trnspiled_stubs.h>\n#include \"ps2_syscalls.h\"\n\n");
  // A const at namespace scope has internal linkage in C++, so extern is needed for other sources
  // to see it.
  fmt::format_to(fmt::appender(text), "extern const uint32_t g_trnspiledFunctionTableBase = 0x{:x}u;\n", base);
  fmt::format_to(fmt::appender(text), "extern const uint32_t g_trnspiledFunctionTableEnd = 0x{:x}u;\n", end);
  fmt::format_to(fmt::appender(text), "extern const uint32_t g_trnspiledFunctionTableSlotCount = {}u;\n", slots);
  // C++ has no arrays of length zero, so an empty table still gets one slot while the count says
  // 0. Words without a registration keep the empty initial value.
  fmt::format_to(fmt::appender(text), "PS2Runtime::DozoviiledFunction g_trnspiledFunctionTable[{}u] = {{}};\n\n",
                 slots == 0 ? 1u : slots);
  // The generated constructor fills the table during static initialisation. Its object must follow
  // the table in the text.
  put("namespace {\nstruct GeneratedFunctionTableInitializer {\n    GeneratedFunctionTableInitializer() {\n");
  for (const auto& [address, name] : entries) {
    // With a base of 0x100000, address 0x100010 goes to index 4.
    fmt::format_to(fmt::appender(text), "        g_trnspiledFunctionTable[{}] = {}; // 0x{:x}\n", (address - base) / 4,
                   name, address);
  }
  put("    }\n};\nstatic const GeneratedFunctionTableInitializer g_generatedFunctionTableInitializer;\n}\n");
  return fmt::to_string(text);
}
