#include "codegen/function_body.h"

#include <algorithm>
#include <exception>
#include <iterator>

#include <fmt/format.h>

#include "codegen/code_generator.h"
#include "codegen/names.h"
#include "codegen/register_constants.h"
#include "records/diagnostics_report.h"

namespace {

constexpr const char* kIncludeBlock =
    "#include <stdexcept>\n"
    "#include \"ps2_runtime_macros.h\"\n"
    "#include \"ps2_runtime.h\"\n"
    "#include <trnspiled_functions.h>\n"
    "#include <trnspiled_stubs.h>\n\n"
    "#include \"ps2_syscalls.h\"\n"
    "#include \"ps2_stubs.h\"\n\n"
    "#ifdef PS2_FUNCTION_LOG_TRACKER\n"
    "#include \"ps2_log.h\"\n"
    "#endif\n\n";

// The GIF DMA kick found ahead of the instruction being written. Its
// temporaries live in a block of their own, so that no jump of the entry
// switch crosses their initialisation.
struct GifKickState {
  GifKickPlan plan;
  bool blockOpen = false;

  bool declaresTemporaries() const {
    return std::any_of(plan.declare.begin(), plan.declare.end(), [](bool d) { return d; });
  }
  // Which of the four stores the instruction at `index` is, or -1.
  int storeAt(std::size_t index) const {
    if (!plan.found) return -1;
    const auto store = std::find(plan.storeIndex.begin(), plan.storeIndex.end(), static_cast<int>(index));
    return store == plan.storeIndex.end() ? -1 : static_cast<int>(store - plan.storeIndex.begin());
  }
  // The last store sits in the delay slot of the branch at `index`.
  bool endsInDelaySlotOf(std::size_t index) const {
    return plan.found && plan.kickInDelaySlot && plan.branchIndex == static_cast<int>(index);
  }
};

class FunctionBodyWriter {
 public:
  FunctionBodyWriter(CodeGenerator& generator, const Function& function, const std::vector<Instruction>& instructions)
      : generator_(generator), function_(function), instructions_(instructions) {}

  std::string render(bool withIncludes) {
    // Roughly what a guest instruction becomes (position, comment and
    // statement lines), so the text rarely has to move while it grows.
    out_.reserve(1024 + instructions_.size() * 192);
    if (withIncludes) out_ += kIncludeBlock;
    const std::vector<uint32_t> entries = analyze();
    writeHeader(entries);
    resetConstants(constants_);
    bool lastHadDelaySlot = false;
    for (std::size_t i = 0; i < instructions_.size();) {
      lastHadDelaySlot = instructions_[i].hasDelaySlot;
      i = writeInstructionReportingFailure(i);
    }
    if (!instructions_.empty() && !lastHadDelaySlot) writePc(function_.end, "");
    out_ += "}\n";
    return std::move(out_);
  }

 private:
  // The function's labels, with every entry point (its own resume points
  // and the run's resumable entries into it) among them; gives the entry
  // points, sorted.
  std::vector<uint32_t> analyze() {
    analysis_ = generator_.analyzeFunction(function_, instructions_, nullptr);
    std::vector<uint32_t> entries(analysis_.resumePoints.begin(), analysis_.resumePoints.end());
    const auto& resumable = generator_.resumableEntries();
    if (const auto it = resumable.find(function_.start); it != resumable.end())
      entries.insert(entries.end(), it->second.begin(), it->second.end());
    std::sort(entries.begin(), entries.end());
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    for (uint32_t entry : entries) analysis_.labels.insert(entry);
    return entries;
  }

  // Comment lines, signature, the log line, the switch that resumes at an
  // entry point, and the start's position.
  void writeHeader(const std::vector<uint32_t>& entries) {
    std::string name = generator_.getFunctionName(function_.start);
    if (name.empty()) name = fmt::format("Errorfunc_{:x}", function_.start);
    fmt::format_to(std::back_inserter(out_), "// Function: {}\n", commentText(function_.name));
    fmt::format_to(std::back_inserter(out_), "// Address: 0x{:x} - 0x{:x}\n", function_.start, function_.end);
    fmt::format_to(std::back_inserter(out_), "void {}(uint8_t* rdram, R5900Context* ctx, PS2Runtime *runtime) {{\n",
                   name);
    out_ += "#ifdef PS2_FUNCTION_LOG_TRACKER\n";
    fmt::format_to(std::back_inserter(out_), "    PS_LOG_ENTRY(\"{}\");\n", name);
    out_ += "#endif\n\n";
    if (!entries.empty()) {
      out_ += "    switch (ctx->pc) {\n";
      for (uint32_t entry : entries)
        fmt::format_to(std::back_inserter(out_), "        case 0x{:x}u: goto label_{:x};\n", entry, entry);
      out_ += "        default: break;\n";
      out_ += "    }\n\n";
    }
    writePc(function_.start, "\n");
  }

  // A failure while one instruction is translated is recorded with the
  // instruction's place and passed on.
  std::size_t writeInstructionReportingFailure(std::size_t i) {
    const Instruction& inst = instructions_[i];
    try {
      return writeInstruction(i);
    } catch (const std::exception& e) {
      if (DiagnosticsReport* report = generator_.report()) {
        report->errorAt("codegen", function_.name, inst.address,
                        fmt::format("translation failed: {} raw=0x{:x}", e.what(), inst.raw));
      }
      throw;
    }
  }

  // Writes the instruction at `i` (with its delay slot, for a branch) and
  // gives the index of the next one.
  std::size_t writeInstruction(std::size_t i) {
    const Instruction& inst = instructions_[i];
    if (isLabel(inst.address)) {
      resetConstants(constants_);
      writeLabel(inst.address);
    }
    if (generator_.emitComments()) writeComment(inst);
    if (inst.hasDelaySlot) return writeBranchWithDelaySlot(i);

    if (!kick_.plan.found) kick_.plan = findGifKick(instructions_, i, constants_, analysis_.labels);
    if (const int store = kick_.storeAt(i); store >= 0) {
      writeKickStore(i, store);
    } else {
      writeStatement(inst);
    }
    updateConstants(inst, constants_);
    return i + 1;
  }

  std::size_t writeBranchWithDelaySlot(std::size_t i) {
    const Instruction& branch = instructions_[i];
    const bool haveSlot = i + 1 < instructions_.size() && instructions_[i + 1].address == branch.address + 4;
    // A branch at the end of the decoded body gets an empty delay slot:
    // the word 0, a NOP.
    Instruction standIn;
    standIn.address = branch.address + 4;
    standIn.id = r5900::Id::Sll;
    standIn.vectorField = 0;
    const Instruction& slot = haveSlot ? instructions_[i + 1] : standIn;
    if (haveSlot && isLabel(slot.address)) writeLabel(slot.address);
    if (kick_.endsInDelaySlotOf(i)) {
      const std::string slotText = gifKickDelaySlotText(slot, kick_.plan, generator_.emitComments());
      kick_.plan = GifKickPlan{};
      out_ += generator_.generateBranch(branch, slot, function_, analysis_, slotText);
    } else {
      out_ += generator_.generateBranch(branch, slot, function_, analysis_);
    }
    if (kick_.blockOpen && !kick_.plan.found) closeKickBlock();
    resetConstants(constants_);
    return haveSlot ? i + 2 : i + 1;
  }

  // One of the kick's four stores: its temporary is declared here, and the
  // last one becomes the runtime call.
  void writeKickStore(std::size_t i, int store) {
    if (store == 0 && kick_.declaresTemporaries()) {
      out_ += "    {\n";
      kick_.blockOpen = true;
    }
    out_ += gifKickDeclaration(kick_.plan, store, "    ");
    if (kick_.plan.kickIndex != static_cast<int>(i)) return;
    writePc(instructions_[i].address, "");
    fmt::format_to(std::back_inserter(out_), "    {}\n", gifKickCall(kick_.plan));
    kick_.plan = GifKickPlan{};
    if (kick_.blockOpen) closeKickBlock();
  }

  void closeKickBlock() {
    out_ += "    }\n";
    kick_.blockOpen = false;
  }

  void writeStatement(const Instruction& inst) {
    writePc(inst.address, "");
    out_ += "    ";
    out_ += generator_.translateInstruction(inst, constAddressFor(inst, constants_));
    if (inst.hasMmio) fmt::format_to(std::back_inserter(out_), " // MMIO: 0x{:x}", inst.mmioAddress);
    out_ += '\n';
  }

  void writeComment(const Instruction& inst) {
    const std::string disasm = commentText(CodeGenerator::disassembly(inst));
    fmt::format_to(std::back_inserter(out_), "    // 0x{:x}: 0x{:x}", inst.address, inst.raw);
    if (!disasm.empty()) {
      out_ += "  ";
      out_ += disasm;
    }
    out_ += '\n';
  }

  void writeLabel(uint32_t address) { fmt::format_to(std::back_inserter(out_), "label_{:x}:\n", address); }

  // "    ctx->pc = 0x...u;\n" and `after`.
  void writePc(uint32_t address, const char* after) {
    fmt::format_to(std::back_inserter(out_), "    ctx->pc = 0x{:x}u;\n{}", address, after);
  }

  bool isLabel(uint32_t address) const { return analysis_.labels.count(address) != 0; }

  CodeGenerator& generator_;
  const Function& function_;
  const std::vector<Instruction>& instructions_;
  FunctionAnalysis analysis_;
  RegisterConstants constants_;
  GifKickState kick_;
  std::string out_;
};

}  // namespace

std::string renderFunctionBody(CodeGenerator& generator, const Function& function,
                               const std::vector<Instruction>& instructions, bool withIncludes) {
  return FunctionBodyWriter(generator, function, instructions).render(withIncludes);
}
