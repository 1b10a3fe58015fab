#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "codegen/function_analysis.h"
#include "records/elf_layout_info.h"
#include "records/elf_types.h"
#include "records/function.h"
#include "records/instruction.h"

class DiagnosticsReport;
struct JumpTable;

// The known effective address of one load or store, when its base register
// holds a value known at generation time.
struct ConstAddress {
  bool known = false;
  uint32_t address = 0;
};

// Turns decoded guest code into C++ text against the game's runtime. One
// object per run; each output worker works on a copy of its own, which
// shares only the read-only section list and the thread-safe report.
// The run-wide tables (symbols, names, jump tables, resumable entries) are
// never changed in place, only replaced whole by the setters, so a copy
// holds them by a shared pointer to const: copying a generator for a worker
// costs nothing, and a setter on one copy never shows in another.
class CodeGenerator {
 public:
  CodeGenerator(const std::vector<Symbol>& symbols, const std::vector<Section>* sections);

  void setRelocationNames(const std::unordered_map<uint32_t, std::string>& names);
  void setLayout(const ElfLayoutInfo& layout);
  void setJumpTables(const std::vector<JumpTable>& tables);
  void setEmitComments(bool emit);
  void setDiagnostics(DiagnosticsReport* report);
  void setResumableEntries(const std::unordered_map<uint32_t, std::vector<uint32_t>>& entries);
  void setFunctionNames(const std::unordered_map<uint32_t, std::string>& names);

  // Labels, re-entry points and register-jump targets of one function.
  // allFunctions (may be null) enables the cross-function targets; owners,
  // when given, must be built from that same list and spares walking it.
  FunctionAnalysis analyzeFunction(const Function& function, const std::vector<Instruction>& instructions,
                                   const std::vector<Function>* allFunctions = nullptr,
                                   const OwnerRanges* owners = nullptr) const;

  // The complete text of one recompiled function; withIncludes when it
  // becomes a source file of its own.
  std::string generateFunction(const Function& function, const std::vector<Instruction>& instructions,
                               bool withIncludes);

  // A branch or jump together with its delay slot. The second form takes
  // the delay slot's statement ready-made.
  std::string generateBranch(const Instruction& branch, const Instruction& delaySlot, const Function& function,
                             const FunctionAnalysis& analysis);
  std::string generateBranch(const Instruction& branch, const Instruction& delaySlot, const Function& function,
                             const FunctionAnalysis& analysis, const std::string& delaySlotText);

  // One guest instruction as one statement (no indentation, no final line
  // end). Never throws for guest code.
  std::string translateInstruction(const Instruction& inst);
  std::string translateInstruction(const Instruction& inst, ConstAddress constAddress);

  // Forwarders of the main dispatch to the instruction families.
  std::string translateSpecial(const Instruction& inst);
  std::string translateRegimm(const Instruction& inst);
  std::string translateCop0(const Instruction& inst);
  std::string translateFpu(const Instruction& inst);
  std::string translateCop2(const Instruction& inst);
  std::string translateMmi(const Instruction& inst);

  // The text of "register_functions.cpp": the table that maps every
  // registered guest address (entry point, function starts, resumable
  // entries, stubs, skipped functions) to its generated function. Throws
  // std::runtime_error for an unaligned address or an entry point without
  // a name.
  std::string generateRegistration(const std::vector<Function>& functions) const;

  // The generated name of the function at address: its output name, else
  // the sanitized name of a function symbol there; empty when neither.
  std::string getFunctionName(uint32_t address) const;

  // A statement that throws at run time for an instruction without a
  // translation; counted in the report.
  std::string emitUnhandled(const Instruction& inst, const std::string& reason);

  // Disassembly text of an instruction for comment lines.
  static std::string disassembly(const Instruction& inst);

  // Read access for the emitters.
  const std::unordered_map<uint32_t, Symbol>& symbols() const { return *symbols_; }
  const std::unordered_map<uint32_t, std::string>& functionNames() const { return *functionNames_; }
  const std::unordered_map<uint32_t, std::string>& relocationNames() const { return *relocationNames_; }
  const std::unordered_map<uint32_t, std::vector<uint32_t>>& jumpTables() const { return *jumpTables_; }
  const std::unordered_map<uint32_t, std::vector<uint32_t>>& resumableEntries() const { return *resumableEntries_; }
  const std::vector<Section>* sections() const { return sections_; }
  const ElfLayoutInfo& layout() const { return layout_; }
  bool emitComments() const { return emitComments_; }
  DiagnosticsReport* report() const { return report_; }
  const std::string& currentFunctionName() const { return currentFunctionName_; }

 private:
  std::shared_ptr<const std::unordered_map<uint32_t, Symbol>> symbols_;
  std::shared_ptr<const std::unordered_map<uint32_t, std::string>> functionNames_;
  std::shared_ptr<const std::unordered_map<uint32_t, std::string>> relocationNames_;
  std::shared_ptr<const std::unordered_map<uint32_t, std::vector<uint32_t>>> jumpTables_;
  std::shared_ptr<const std::unordered_map<uint32_t, std::vector<uint32_t>>> resumableEntries_;
  const std::vector<Section>* sections_ = nullptr;
  ElfLayoutInfo layout_;
  bool emitComments_ = true;
  DiagnosticsReport* report_ = nullptr;
  std::string currentFunctionName_;
};
