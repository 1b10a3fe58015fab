/*
 * Holds the lookup tables and settings for turning decoded R5900 instructions into C++ source
 * text, and routes each request to the function that writes that text. Callers construct it from
 * symbols, fill in the tables through the setters, and then analyse functions and generate bodies,
 * branches and the registration source. Most of the rendering functions receive the generator
 * itself, so they can call back for names, instruction translation and the handling of unsupported
 * instructions. Tables set after a piece of text was generated do not change that text.
 */
#include "codegen/code_generator.h"

#include <algorithm>

#include <fmt/format.h>

#include "codegen/control_flow.h"
#include "codegen/emitters.h"
#include "codegen/function_body.h"
#include "codegen/names.h"
#include "codegen/registration.h"
#include "r5900/r5900_opcodes.h"
#include "records/diagnostics_report.h"
#include "records/dozoviiler_config.h"

namespace {

// Sorting first is required, since std::unique removes only neighbouring duplicates.
void sortUnique(std::vector<uint32_t>& list) {
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
}

}  // namespace

// Sections are kept as a pointer, not copied, so the caller must keep them alive as long as the
// generator uses them. Symbols are copied into a table.
CodeGenerator::CodeGenerator(const std::vector<Symbol>& symbols, const std::vector<Section>* sections)
    : sections_(sections) {
  auto table = std::make_shared<std::unordered_map<uint32_t, Symbol>>();
  table->reserve(symbols.size());
  // emplace does not overwrite, so the order of the input decides which of two symbols at one
  // address getFunctionName can see.
  for (const Symbol& symbol : symbols) table->emplace(symbol.address, symbol);  // the first one wins
  symbols_ = std::move(table);
  // Empty tables instead of null pointers let lookups dereference these without a check, even when
  // a setter was never called.
  functionNames_ = std::make_shared<const std::unordered_map<uint32_t, std::string>>();
  relocationNames_ = std::make_shared<const std::unordered_map<uint32_t, std::string>>();
  jumpTables_ = std::make_shared<const std::unordered_map<uint32_t, std::vector<uint32_t>>>();
  resumableEntries_ = std::make_shared<const std::unordered_map<uint32_t, std::vector<uint32_t>>>();
}

void CodeGenerator::setRelocationNames(const std::unordered_map<uint32_t, std::string>& names) {
  relocationNames_ = std::make_shared<const std::unordered_map<uint32_t, std::string>>(names);
}

void CodeGenerator::setLayout(const ElfLayoutInfo& layout) { layout_ = layout; }

// Tables that share an address are merged into one target list. Sorting drops the order of the
// entries, so the result says where a jump may go, not which index leads there: 0x300, 0x100,
// 0x300 becomes 0x100, 0x300. A new call replaces the earlier tables instead of adding to them.
void CodeGenerator::setJumpTables(const std::vector<JumpTable>& tables) {
  auto merged = std::make_shared<std::unordered_map<uint32_t, std::vector<uint32_t>>>();
  for (const JumpTable& table : tables) {
    auto& targets = (*merged)[table.address];
    for (const JumpTableEntry& entry : table.entries) targets.push_back(entry.target);
  }
  for (auto& [address, targets] : *merged) sortUnique(targets);
  jumpTables_ = std::move(merged);
}

void CodeGenerator::setEmitComments(bool emit) { emitComments_ = emit; }

// The report is not owned and must outlive its use here; null turns recording off in
// emitUnhandled.
void CodeGenerator::setDiagnostics(DiagnosticsReport* report) { report_ = report; }

void CodeGenerator::setResumableEntries(const std::unordered_map<uint32_t, std::vector<uint32_t>>& entries) {
  // Works on a copy, so the caller's lists keep their order and duplicates.
  auto sorted = std::make_shared<std::unordered_map<uint32_t, std::vector<uint32_t>>>(entries);
  for (auto& [owner, list] : *sorted) sortUnique(list);
  resumableEntries_ = std::move(sorted);
}

void CodeGenerator::setFunctionNames(const std::unordered_map<uint32_t, std::string>& names) {
  functionNames_ = std::make_shared<const std::unordered_map<uint32_t, std::string>>(names);
}

// Only the sections, jump tables and report come from the generator, so setJumpTables has to run
// first for its targets to be seen.
FunctionAnalysis CodeGenerator::analyzeFunction(const Function& function, const std::vector<Instruction>& instructions,
                                                const std::vector<Function>* allFunctions,
                                                const OwnerRanges* owners) const {
  AnalysisContext context;
  context.owners = owners;
  context.sections = sections_;
  context.jumpTables = jumpTables_.get();
  context.report = report_;
  return analyzeFunctionBody(function, instructions, allFunctions, context);
}

std::string CodeGenerator::generateFunction(const Function& function, const std::vector<Instruction>& instructions,
                                            bool withIncludes) {
  // Set before rendering, because emitUnhandled files its report entries under this name. As it is
  // a shared member, one generator must not run this on two threads at once.
  currentFunctionName_ = function.name;
  return renderFunctionBody(*this, function, instructions, withIncludes);
}

std::string CodeGenerator::generateBranch(const Instruction& branch, const Instruction& delaySlot,
                                          const Function& function, const FunctionAnalysis& analysis) {
  return renderBranch(*this, branch, delaySlot, function, analysis, nullptr);
}

std::string CodeGenerator::generateBranch(const Instruction& branch, const Instruction& delaySlot,
                                          const Function& function, const FunctionAnalysis& analysis,
                                          const std::string& delaySlotText) {
  // Empty text is passed as null, which makes this call equal to the overload without it. The
  // pointer refers to the caller's string and is meant for this call only.
  return renderBranch(*this, branch, delaySlot, function, analysis, delaySlotText.empty() ? nullptr : &delaySlotText);
}

std::string CodeGenerator::generateRegistration(const std::vector<Function>& functions) const {
  return registrationSource(*this, functions);
}

// Names from setFunctionNames take precedence and are returned exactly as given; only symbol names
// are sanitized. An address with no name, or whose symbol is not a function, gives an empty
// string.
std::string CodeGenerator::getFunctionName(uint32_t address) const {
  if (const auto it = functionNames_->find(address); it != functionNames_->end()) return it->second;
  if (const auto it = symbols_->find(address); it != symbols_->end() && it->second.isFunction)
    return sanitizeSymbolName(it->second.name);
  return {};
}

// Generation goes on: the returned statement moves the failure to the moment the generated code
// reaches this instruction. The reason lands inside a string literal unescaped, so it must hold no
// quotes or backslashes. Address 0x1000 with raw 0x1F prints as "at 0x1000 raw=0x0000001F", since
// only the raw word is padded.
std::string CodeGenerator::emitUnhandled(const Instruction& inst, const std::string& reason) {
  if (report_) report_->recordUnhandledInstruction(currentFunctionName_, inst.address, inst.raw, reason);
  return fmt::format("throw std::runtime_error(\"{} at 0x{:X} raw=0x{:08X}\");", reason, inst.address, inst.raw);
}

std::string CodeGenerator::translateInstruction(const Instruction& inst) { return translateInstruction(inst, {}); }

std::string CodeGenerator::translateInstruction(const Instruction& inst, ConstAddress constAddress) {
  // Tested before the switch, which has no case for these and would send them to emitPrimary.
  if (inst.isMMI) return translateMmi(inst);
  switch (inst.opcode) {
    case r5900::kSpecial: return translateSpecial(inst);
    case r5900::kRegimm: return translateRegimm(inst);
    case r5900::kCop0: return translateCop0(inst);
    case r5900::kCop1: return translateFpu(inst);
    case r5900::kCop2: return translateCop2(inst);
    // Only this path uses constAddress; the other groups are translated without it.
    default: return emitPrimary(*this, inst, constAddress);
  }
}

std::string CodeGenerator::translateSpecial(const Instruction& inst) { return emitSpecial(*this, inst); }
std::string CodeGenerator::translateRegimm(const Instruction& inst) { return emitRegimm(*this, inst); }
std::string CodeGenerator::translateCop0(const Instruction& inst) { return emitCop0(*this, inst); }
std::string CodeGenerator::translateFpu(const Instruction& inst) { return emitFpu(*this, inst); }
std::string CodeGenerator::translateCop2(const Instruction& inst) { return emitCop2(*this, inst); }
std::string CodeGenerator::translateMmi(const Instruction& inst) { return emitMmi(*this, inst); }

std::string CodeGenerator::disassembly(const Instruction& inst) { return disassemblyText(inst); }
