/*
 * Renders the C++ text of one guest branch or jump together with its delay slot. renderBranch
 * builds a BranchEmitter for a single call; its render writes the common frame and hands over to
 * one rule by instruction kind, and the rules append to the shared string out. The order of the
 * emitted statements carries the meaning: the condition or the register target is read, and the
 * link written, before the slot's code runs, because the slot may change those registers. The
 * labels of the analysis decide whether control moves by a local goto or leaves the function with
 * ctx->pc set.
 */
#include "codegen/control_flow.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include <fmt/format.h>

#include "codegen/code_generator.h"
#include "codegen/names.h"
#include "r5900/r5900_ids.h"
#include "records/runtime_names.h"

namespace {

using r5900::Id;

// Depth of the emitted text: 4 at function level, 8 inside a block, 12 in an if within that block.
constexpr std::string_view kIndent4 = "    ";
constexpr std::string_view kIndent8 = "        ";
constexpr std::string_view kIndent12 = "            ";

// SLL $0, $0, 0 (whatever rs holds) and ADDIU $0, $0, 0.
bool isNop(const Instruction& inst) {
  if (inst.id == Id::Sll && inst.rd == 0 && inst.rt == 0 && inst.sa == 0) return true;
  return inst.id == Id::Addiu && inst.rs == 0 && inst.rt == 0 && inst.immediate == 0;
}

// Likely branches run their delay slot only when taken.
bool isLikely(const Instruction& b) {
  switch (b.id) {
    case Id::Beql:
    case Id::Bnel:
    case Id::Blezl:
    case Id::Bgtzl:
    case Id::Bltzl:
    case Id::Bgezl:
    case Id::Bltzall:
    case Id::Bgezall:
    case Id::Bc0fl:
    case Id::Bc0tl:
    case Id::Bc1fl:
    case Id::Bc1tl:
    case Id::Bc2fl:
    case Id::Bc2tl: return true;
    default: return false;
  }
}

// A coprocessor branch tests its condition true unless every bit of the
// condition field but the likely bit is clear (a word with a condition
// beyond the four defined ones counts as "true").
bool testsConditionTrue(const Instruction& b) { return (b.rt & 0xFD) != 0; }

// The text of the condition, without outer parentheses. Comparisons use all 64 bits of the
// registers; the sign tests need the signed view, as an unsigned value is never below zero.
std::string branchCondition(const Instruction& b) {
  switch (b.id) {
    case Id::Beq:
    case Id::Beql: return fmt::format("GPR_U64(ctx, {}) == GPR_U64(ctx, {})", b.rs, b.rt);
    case Id::Bne:
    case Id::Bnel: return fmt::format("GPR_U64(ctx, {}) != GPR_U64(ctx, {})", b.rs, b.rt);
    case Id::Blez:
    case Id::Blezl: return fmt::format("GPR_S64(ctx, {}) <= 0", b.rs);
    case Id::Bgtz:
    case Id::Bgtzl: return fmt::format("GPR_S64(ctx, {}) > 0", b.rs);
    case Id::Bltz:
    case Id::Bltzl:
    case Id::Bltzal:
    case Id::Bltzall: return fmt::format("GPR_S64(ctx, {}) < 0", b.rs);
    case Id::Bgez:
    case Id::Bgezl:
    case Id::Bgezal:
    case Id::Bgezall: return fmt::format("GPR_S64(ctx, {}) >= 0", b.rs);
    case Id::Bc1f:
    case Id::Bc1t:
    case Id::Bc1fl:
    // The rt field decides, not the id: 0 and 2 test for clear, 1 and 3 for set. 0x800000 is the
    // compare condition bit of FCR31.
    case Id::Bc1tl: return testsConditionTrue(b) ? "(ctx->fcr31 & 0x800000)" : "!(ctx->fcr31 & 0x800000)";
    case Id::Bc2f:
    case Id::Bc2t:
    case Id::Bc2fl:
    case Id::Bc2tl: return testsConditionTrue(b) ? "(ctx->vu0_status & 0x1)" : "!(ctx->vu0_status & 0x1)";
    default:  // BC0: no condition the generated code can see
      // With a constant false, a likely form skips its slot, while a plain one runs it and goes on
      // after it.
      return "false";
  }
}

// One branch (or jump) with its delay slot, rendered in one call.
struct BranchEmitter {
  // References only, so the arguments must outlive the emitter.
  CodeGenerator& generator;
  const Instruction& branch;
  const Instruction& delaySlot;
  const Function& function;
  const FunctionAnalysis& analysis;
  const std::string* delaySlotText;  // ready-made slot text, or null
  std::string out;

  uint32_t b() const { return branch.address; }
  // A goto may name only these addresses; a label_ that is not written in the function would not
  // compile.
  bool isLabel(uint32_t address) const { return analysis.labels.count(address) != 0; }
  // The linking conditional branches, such as BGEZAL, do not count, so ruleK still gives them a
  // checkpoint when they go backwards.
  bool isCall() const { return branch.id == Id::Jal || branch.id == Id::Jalr; }

  std::string render() {
    const uint32_t slot = b() + 4;
    const uint32_t after = b() + 8;
    // This test must come before ctx->pc is set to the branch's own address below, which would
    // wipe out the sign of an entry at the slot.
    if (isLabel(slot)) {
      // Entering at the delay slot runs only the slot and goes on after
      // the branch.
      fmt::format_to(std::back_inserter(out), "    if (ctx->pc == 0x{:X}u) {{\n", slot);
      writeDelaySlot(kIndent8);
      fmt::format_to(std::back_inserter(out), "        ctx->pc = 0x{:X}u;\n", after);
      // Without a label after the slot, a private one named by the branch address is used, which
      // keeps it unique in the function.
      if (isLabel(after))
        fmt::format_to(std::back_inserter(out), "        goto label_{:x};\n", after);
      else
        fmt::format_to(std::back_inserter(out), "        goto label_fallthrough_0x{:x};\n", b());
      out += "    }\n";
    }
    fmt::format_to(std::back_inserter(out), "    ctx->pc = 0x{:X}u;\n", b());
    if (branch.id == Id::J || branch.id == Id::Jal) {
      ruleJ();
    } else if (branch.id == Id::Jr || branch.id == Id::Jalr) {
      ruleR();
    } else if (branch.isBranch) {
      ruleC();
    } else {
      fmt::format_to(std::back_inserter(out), "    {}\n", generator.translateInstruction(branch));
      writeScopedDelaySlot();
    }
    // The same condition as for the goto above, so the private label exists exactly when something
    // jumps to it.
    if (isLabel(slot) && !isLabel(after)) fmt::format_to(std::back_inserter(out), "label_fallthrough_0x{:x}:\n", b());
    // Reached when a conditional branch is not taken or a call comes back; the slot's code may
    // have left ctx->pc at the slot.
    fmt::format_to(std::back_inserter(out), "    ctx->pc = 0x{:X}u;\n", after);
    // A member is not moved implicitly on return, so a plain return would copy. The emitter is
    // spent afterwards.
    return std::move(out);
  }

  // Ready-made text counts as a slot even when the instruction is a NOP or the text is empty.
  bool slotIsEmpty() const { return !delaySlotText && isNop(delaySlot); }

  // Brackets the slot's code with in_delay_slot and branch_pc, so that code running inside can
  // tell which branch it belongs to. Leaves ctx->pc at the slot; the caller has to set it again.
  void writeDelaySlot(std::string_view prefix) {
    if (slotIsEmpty()) return;
    std::string text;
    if (delaySlotText) {
      text = *delaySlotText;
    } else {
      if (generator.emitComments()) {
        const std::string disasm = commentText(CodeGenerator::disassembly(delaySlot));
        fmt::format_to(std::back_inserter(text), "// 0x{:x}: 0x{:x}", delaySlot.address, delaySlot.raw);
        if (!disasm.empty()) text += "  " + disasm;
        // The line end is needed, or the statement would become part of the comment.
        text += " (Delay Slot)\n";
      }
      text += generator.translateInstruction(delaySlot);
    }
    fmt::format_to(std::back_inserter(out), "{}ctx->pc = 0x{:X}u;\n", prefix, b() + 4);
    fmt::format_to(std::back_inserter(out), "{}ctx->in_delay_slot = true;\n", prefix);
    fmt::format_to(std::back_inserter(out), "{}ctx->branch_pc = 0x{:X}u;\n", prefix, b());
    // Indents line by line and drops empty lines: "a;\n\nb;" gives two lines. The last piece sets
    // pos to size + 1, which ends the loop, also for empty text.
    std::size_t pos = 0;
    while (pos <= text.size()) {
      std::size_t end = text.find('\n', pos);
      if (end == std::string::npos) end = text.size();
      if (end > pos) {
        out += prefix;
        out.append(text, pos, end - pos);
        out += '\n';
      }
      pos = end + 1;
    }
    fmt::format_to(std::back_inserter(out), "{}ctx->in_delay_slot = false;\n", prefix);
  }

  // A delay slot at function level gets a block of its own: a statement
  // that declares a variable must not stand at function scope, where the
  // entry switch's jumps would cross its initialisation.
  void writeScopedDelaySlot() {
    if (slotIsEmpty()) return;
    out += "    {\n";
    writeDelaySlot(kIndent8);
    out += "    }\n";
  }

  // Moves to a label of this function. A backward or self jump may loop without ever leaving, so
  // it first asks for a checkpoint: from 0x2010 to 0x2000 it does, to 0x2020 it does not. ctx->pc
  // is set before that, so an early return leaves the target there.
  void ruleK(std::string_view prefix, uint32_t target) {
    fmt::format_to(std::back_inserter(out), "{}ctx->pc = 0x{:X}u;\n", prefix, target);
    if (target <= b() && !isCall()) {
      fmt::format_to(std::back_inserter(out), "{}if (runtime->eeCheckpointDue()) {{\n", prefix);
      fmt::format_to(std::back_inserter(out), "{}    return;\n", prefix);
      fmt::format_to(std::back_inserter(out), "{}}}\n", prefix);
    }
    fmt::format_to(std::back_inserter(out), "{}goto label_{:x};\n", prefix, target);
  }

  // Hands the jump to the runtime; on false the generated function returns, on true it runs on.
  // `target` is C++ text, a literal or a variable's name, and `kind` must be an enumerator of
  // GuestBranchKind.
  void ruleX(std::string_view prefix, const std::string& target, uint32_t returnAddress, std::string_view kind,
             std::string_view mnemonic) {
    fmt::format_to(
        std::back_inserter(out),
        "{}if (!runtime->dispatchGuestBranch(rdram, ctx, {}, 0x{:X}u, 0x{:X}u, PS2Runtime::GuestBranchKind::{}, "
        "\"{}\")) {{\n",
        prefix, target, b(), returnAddress, kind, mnemonic);
    fmt::format_to(std::back_inserter(out), "{}    return;\n", prefix);
    fmt::format_to(std::back_inserter(out), "{}}}\n", prefix);
  }

  void ruleC() {
    // The offset counts words from the slot, and unsigned wrap-around handles negative ones: at
    // 0x1000 with -3, 0x1004 - 12 = 0xFF8.
    const uint32_t target = b() + 4 + static_cast<uint32_t>(branch.simmediate) * 4u;
    const std::string name = fmt::format("branch_taken_0x{:x}", b());
    out += "    {\n";
    // Saved before the link and the slot, since either may overwrite a register tested here.
    fmt::format_to(std::back_inserter(out), "        const bool {} = ({});\n", name, branchCondition(branch));
    // BLTZAL, BGEZAL and their likely forms write the link whether or
    // not the branch is taken.
    if (branch.id == Id::Bltzal || branch.id == Id::Bgezal || branch.id == Id::Bltzall || branch.id == Id::Bgezall)
      fmt::format_to(std::back_inserter(out), "        SET_GPR_U32(ctx, 31, 0x{:X}u);\n", b() + 8);
    if (isLikely(branch)) {
      fmt::format_to(std::back_inserter(out), "        if ({}) {{\n", name);
      writeDelaySlot(kIndent12);
    } else {
      // The slot runs on both paths, so it stands before the test of the saved result.
      writeDelaySlot(kIndent8);
      fmt::format_to(std::back_inserter(out), "        if ({}) {{\n", name);
    }
    if (isLabel(target)) {
      ruleK(kIndent12, target);
    } else {
      // Outside this function's labels: leave with the target in ctx->pc for the caller to
      // continue from.
      fmt::format_to(std::back_inserter(out), "            ctx->pc = 0x{:X}u;\n", target);
      out += "            return;\n";
    }
    out += "        }\n";
    out += "    }\n";
  }

  void ruleJ() {
    const bool link = branch.id == Id::Jal;
    // The top four bits come from the slot, not the branch: a J at 0x0FFFFFFC with field 0x40 goes
    // to 0x10000100.
    const uint32_t target = ((b() + 4) & 0xF0000000u) | (branch.target << 2);
    if (link) fmt::format_to(std::back_inserter(out), "    SET_GPR_U32(ctx, 31, 0x{:X}u);\n", b() + 8);
    writeScopedDelaySlot();
    // A JAL to a local label is a goto too; $ra already holds the return address.
    if (isLabel(target)) {
      ruleK(kIndent4, target);
      return;
    }
    fmt::format_to(std::back_inserter(out), "    ctx->pc = 0x{:X}u;\n", target);
    if (link && ruleH()) return;
    if (!link) {
      // Only functions with output are declared by the generated
      // header; any other name would not compile.
      const auto named = generator.functionNames().find(target);
      // A plain J to a generated function is a tail call: call it, then return and keep the
      // ctx->pc it left.
      if (named != generator.functionNames().end() && !named->second.empty()) {
        fmt::format_to(std::back_inserter(out), "    {}(rdram, ctx, runtime); return;\n", named->second);
        return;
      }
    }
    ruleX(kIndent4, fmt::format("0x{:X}u", target), link ? b() + 8 : 0, link ? "DirectCall" : "DirectJump",
          link ? "JAL" : "J");
  }

  // A JAL whose relocation names a runtime handler calls the handler in
  // place of the guest function.
  bool ruleH() {
    // Looked up by the address of the JAL itself, not by its target.
    const auto reloc = generator.relocationNames().find(b());
    if (reloc == generator.relocationNames().end() || reloc->second.empty()) return false;
    std::string_view space = "ps2_syscalls::";
    std::string_view spelling = findSyscallName(reloc->second);
    // System calls win over stubs when both know the name; with neither, ruleJ goes on to the
    // dispatch.
    if (spelling.empty()) {
      space = "ps2_stubs::";
      spelling = findStubName(reloc->second);
    }
    if (spelling.empty()) return false;
    out += "    {\n";
    fmt::format_to(std::back_inserter(out), "        ctx->pc = 0x{:X}u;\n", b() + 8);
    fmt::format_to(std::back_inserter(out), "        {}{}(rdram, ctx, runtime);\n", space, spelling);
    out += "    }\n";
    // The handler starts with ctx->pc at the return address; any other value afterwards means it
    // redirected control, so the function must return.
    fmt::format_to(std::back_inserter(out), "    if (ctx->pc != 0x{:X}u) {{ return; }}\n", b() + 8);
    return true;
  }

  void ruleR() {
    const bool isJalr = branch.id == Id::Jalr;
    out += "    {\n";
    // Read before the link is written: a JALR with rd equal to rs would otherwise jump to its own
    // return address.
    fmt::format_to(std::back_inserter(out), "        const uint32_t jumpTarget = GPR_U32(ctx, {});\n", branch.rs);
    // Register 0 is hardwired to zero, so it takes no link.
    if (isJalr && branch.rd != 0)
      fmt::format_to(std::back_inserter(out), "        SET_GPR_U32(ctx, {}, 0x{:X}u);\n", branch.rd, b() + 8);
    writeDelaySlot(kIndent8);
    out += "        ctx->pc = jumpTarget;\n";
    // JR $ra is treated as a return and gets no table switch.
    if (isJalr || branch.rs != 31) {
      const auto table = analysis.jumpTableTargets.find(b());
      if (table != analysis.jumpTableTargets.end() && !table->second.empty()) {
        std::vector<uint32_t> targets = table->second;
        // Duplicate case values would not compile, and unique removes only neighbours, hence the
        // sort: 0x1200, 0x1100, 0x1200 becomes 0x1100, 0x1200. Each target needs a label in this
        // function.
        std::sort(targets.begin(), targets.end());
        targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
        out += "        switch (jumpTarget) {\n";
        for (uint32_t t : targets)
          fmt::format_to(std::back_inserter(out), "            case 0x{:X}u: goto label_{:x};\n", t, t);
        // A target outside the table falls through to the dispatch below.
        out += "            default: break;\n";
        out += "        }\n";
      }
    }
    if (isJalr) {
      ruleX(kIndent8, "jumpTarget", b() + 8, "IndirectCall", "JALR");
    } else if (branch.rs != 31) {
      ruleX(kIndent8, "jumpTarget", 0, "IndirectJump", "JR");
    } else {
      // The result of the diagnostic dispatch is dropped, as the function returns either way.
      out += "        #if defined(TRNX_STRICT_RETURN_DIAGNOSTICS) && TRNX_STRICT_RETURN_DIAGNOSTICS\n";
      fmt::format_to(std::back_inserter(out),
                     "        (void)runtime->dispatchGuestBranch(rdram, ctx, jumpTarget, 0x{:X}u, 0u, "
                     "PS2Runtime::GuestBranchKind::Return, \"JR $ra\");\n",
                     b());
      out += "        return;\n";
      out += "        #else\n";
      out += "        ctx->pc = jumpTarget;\n";
      out += "        return;\n";
      out += "        #endif\n";
    }
    out += "    }\n";
  }
};

}  // namespace

// The braces fill the fields in declaration order, with out empty; reordering the members means
// reordering these too.
std::string renderBranch(CodeGenerator& generator, const Instruction& branch, const Instruction& delaySlot,
                         const Function& function, const FunctionAnalysis& analysis, const std::string* delaySlotText) {
  return BranchEmitter{generator, branch, delaySlot, function, analysis, delaySlotText, {}}.render();
}
