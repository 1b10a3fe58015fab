/*
 * Checks the C++ text that generateBranch() writes for a branch and its delay slot, often by
 * comparing it whole. Each test assembles a pair at 0x100008 inside a test function spanning
 * 0x100000 to 0x100100, and supplies the labels that function has. The emitted text records the
 * branch address, fixes the condition or target, runs the slot, then leaves by a goto to a label,
 * a direct call, a runtime dispatch or a plain return. Where ready-made slot text is passed, the
 * result doesn't depend on how the slot instruction is translated.
 */
#include "codegen/code_generator.h"

#include <gtest/gtest.h>

#include "guest_fixture.h"

namespace {

// Targets from 0x100000 up to 0x100100 lie inside the test function; the tests use 0x100200 and
// above for targets outside it.
constexpr uint32_t kStart = 0x100000;
constexpr uint32_t kEnd = 0x100100;

Function testFunction() {
  Function f;
  f.name = "f";
  f.start = kStart;
  f.end = kEnd;
  f.isDozoviiled = true;
  return f;
}

// The branch at B and its delay slot, assembled at B.
struct Pair {
  Instruction branch;
  Instruction slot;
};

// Assembles both lines together at the given address, because branch offsets are relative to the
// branch and the slot must be the next word. The count check reports a line that was expanded or
// dropped; at() then throws rather than reading past the end.
Pair assemblePair(const std::string& branch, const std::string& slot, uint32_t at) {
  const auto insts = fixture::assemble(branch + "\n" + slot, at);
  EXPECT_EQ(insts.size(), 2u);
  return {insts.at(0), insts.at(1)};
}

// Builds an analysis with nothing but labels, the addresses that generated code can reach by goto.
FunctionAnalysis withLabels(std::initializer_list<uint32_t> labels) {
  FunctionAnalysis a;
  a.labels.insert(labels.begin(), labels.end());
  return a;
}

// A marker that is easy to search for, passed as ready-made slot text.
const std::string kSlot = "SLOT_STATEMENT;";
// What surrounds the slot at 0x10000C, four bytes after the branch: the pc names the slot,
// branch_pc names the branch, and the flag is raised only while the slot statement runs. Eight
// spaces is the indent for a slot that runs unconditionally.
const std::string kSlotLines8 =
    "        ctx->pc = 0x10000Cu;\n"
    "        ctx->in_delay_slot = true;\n"
    "        ctx->branch_pc = 0x100008u;\n"
    "        SLOT_STATEMENT;\n"
    "        ctx->in_delay_slot = false;\n";
// The same lines four spaces deeper, for a likely branch, whose slot sits inside the taken block.
const std::string kSlotLines12 =
    "            ctx->pc = 0x10000Cu;\n"
    "            ctx->in_delay_slot = true;\n"
    "            ctx->branch_pc = 0x100008u;\n"
    "            SLOT_STATEMENT;\n"
    "            ctx->in_delay_slot = false;\n";

// The condition is stored before the slot runs because a slot may change a register that the
// condition reads. The target 0x100000 is below 0x100008, so the branch can form a loop and gets a
// checkpoint. The pc is set to the target first, so if the checkpoint makes the function return,
// the context already says where to go on.
TEST(ControlFlowConditional, BackwardBranchCapturesConditionRunsSlotThenCheckpoints) {
  CodeGenerator gen({}, nullptr);
  const Pair p = assemblePair("beq $0, $0, @100000", "addiu $2, $2, 1", 0x100008);
  EXPECT_EQ(gen.generateBranch(p.branch, p.slot, testFunction(), withLabels({0x100000}), kSlot),
            "    ctx->pc = 0x100008u;\n"
            "    {\n"
            "        const bool branch_taken_0x100008 = (GPR_U64(ctx, 0) == GPR_U64(ctx, 0));\n" +
                kSlotLines8 +
                "        if (branch_taken_0x100008) {\n"
                "            ctx->pc = 0x100000u;\n"
                "            if (runtime->eeCheckpointDue()) {\n"
                "                return;\n"
                "            }\n"
                "            goto label_100000;\n"
                "        }\n"
                "    }\n"
                "    ctx->pc = 0x100010u;\n");
}

// A branch to itself is the tightest loop, so the backward test has to include equality: target
// 0x100008 against branch 0x100008 must still give a checkpoint.
TEST(ControlFlowConditional, BranchToItsOwnAddressIsBackward) {
  CodeGenerator gen({}, nullptr);
  const Pair p = assemblePair("bne $4, $5, @100008", "nop", 0x100008);
  const std::string text = gen.generateBranch(p.branch, p.slot, testFunction(), withLabels({0x100008}));
  EXPECT_NE(text.find("            ctx->pc = 0x100008u;\n"
                      "            if (runtime->eeCheckpointDue()) {\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("in_delay_slot"), std::string::npos) << "a NOP slot writes nothing";
}

// A likely branch cancels its slot when not taken, so the slot lines move into the taken block.
// The target 0x100200 has no label here, so the pc is set and the function returns to its caller,
// without a checkpoint or a dispatch call.
TEST(ControlFlowConditional, LikelyBranchOutsideTheFunctionRunsSlotOnlyWhenTaken) {
  CodeGenerator gen({}, nullptr);
  const Pair p = assemblePair("bnel $4, $5, @100200", "addiu $2, $2, 1", 0x100008);
  EXPECT_EQ(gen.generateBranch(p.branch, p.slot, testFunction(), withLabels({}), kSlot),
            "    ctx->pc = 0x100008u;\n"
            "    {\n"
            "        const bool branch_taken_0x100008 = (GPR_U64(ctx, 4) != GPR_U64(ctx, 5));\n"
            "        if (branch_taken_0x100008) {\n" +
                kSlotLines12 +
                "            ctx->pc = 0x100200u;\n"
                "            return;\n"
                "        }\n"
                "    }\n"
                "    ctx->pc = 0x100010u;\n");
}

struct ConditionCase {
  std::string assembly;
  std::string condition;
  // True when the slot must run only if the branch is taken.
  bool likely;
};

// Each kind is generated with a label at 0x100040, ahead of the branch, so the taken path is a
// goto with no checkpoint. Comparisons with zero use the signed 64-bit register, FPU branches test
// bit 23 of fcr31 (0x800000), and COP0 branches have a condition fixed at false.
TEST(ControlFlowConditional, ConditionAndLikelinessByBranchKind) {
  const ConditionCase cases[] = {
      {"beq $4, $5, @100040", "GPR_U64(ctx, 4) == GPR_U64(ctx, 5)", false},
      {"beql $4, $5, @100040", "GPR_U64(ctx, 4) == GPR_U64(ctx, 5)", true},
      {"bne $6, $7, @100040", "GPR_U64(ctx, 6) != GPR_U64(ctx, 7)", false},
      {"blez $4, @100040", "GPR_S64(ctx, 4) <= 0", false},
      {"blezl $4, @100040", "GPR_S64(ctx, 4) <= 0", true},
      {"bgtz $4, @100040", "GPR_S64(ctx, 4) > 0", false},
      {"bgtzl $4, @100040", "GPR_S64(ctx, 4) > 0", true},
      {"bltz $4, @100040", "GPR_S64(ctx, 4) < 0", false},
      {"bltzl $4, @100040", "GPR_S64(ctx, 4) < 0", true},
      {"bgez $4, @100040", "GPR_S64(ctx, 4) >= 0", false},
      {"bgezl $4, @100040", "GPR_S64(ctx, 4) >= 0", true},
      {"bltzal $4, @100040", "GPR_S64(ctx, 4) < 0", false},
      {"bgezall $4, @100040", "GPR_S64(ctx, 4) >= 0", true},
      {"bc1f @100040", "!(ctx->fcr31 & 0x800000)", false},
      {"bc1t @100040", "(ctx->fcr31 & 0x800000)", false},
      {"bc1fl @100040", "!(ctx->fcr31 & 0x800000)", true},
      {"bc1tl @100040", "(ctx->fcr31 & 0x800000)", true},
      {"bc2f @100040", "!(ctx->vu0_status & 0x1)", false},
      {"bc2tl @100040", "(ctx->vu0_status & 0x1)", true},
      {"bc0f @100040", "false", false},
      {"bc0t @100040", "false", false},
      // A likely COP0 branch is likely like the others: never taken, it
      // never runs its slot.
      {"bc0fl @100040", "false", true},
      {"bc0tl @100040", "false", true},
  };
  CodeGenerator gen({}, nullptr);
  for (const auto& c : cases) {
    const Pair p = assemblePair(c.assembly, "addiu $2, $2, 1", 0x100008);
    const std::string text = gen.generateBranch(p.branch, p.slot, testFunction(), withLabels({0x100040}), kSlot);
    EXPECT_NE(text.find("        const bool branch_taken_0x100008 = (" + c.condition + ");\n"), std::string::npos)
        << c.assembly << "\n"
        << text;
    const auto slot = text.find("SLOT_STATEMENT;");
    const auto decision = text.find("if (branch_taken_0x100008) {");
    // npos is the largest value, so without this assertion an absent marker would pass for a
    // likely branch in the comparison below.
    ASSERT_NE(slot, std::string::npos) << c.assembly;
    // The position of the slot marker tells the two forms apart: after the if for a likely branch,
    // before it otherwise.
    EXPECT_EQ(slot > decision, c.likely) << c.assembly << "\n" << text;
    EXPECT_NE(text.find("goto label_100040;"), std::string::npos) << c.assembly;
    EXPECT_EQ(text.find("eeCheckpointDue"), std::string::npos) << "forward branch: " << c.assembly;
  }
}

TEST(ControlFlowConditional, BranchAndLinkWritesTheLinkWhetherOrNotTaken) {
  // All four linking branches write $ra before the decision: the likely
  // ones too, whose delay slot alone depends on the decision.
  CodeGenerator gen({}, nullptr);
  for (const std::string branch : {"bltzal", "bgezal", "bltzall", "bgezall"}) {
    const Pair p = assemblePair(branch + " $4, @100200", "addiu $2, $2, 1", 0x100008);
    const std::string text = gen.generateBranch(p.branch, p.slot, testFunction(), withLabels({}), kSlot);
    // The link is the address after the delay slot: 0x100008 + 8 = 0x100010.
    const auto link = text.find("        SET_GPR_U32(ctx, 31, 0x100010u);\n");
    ASSERT_NE(link, std::string::npos) << branch << "\n" << text;
    EXPECT_LT(link, text.find("if (branch_taken_0x100008)")) << branch << "\n" << text;
    // The text found starts with eight spaces, so the first write begins at link + 8; searching
    // from link + 20 passes over it and can find only a second write of $ra.
    EXPECT_EQ(text.find("SET_GPR_U32(ctx, 31", link + 20), std::string::npos) << branch;
  }
}

// An unconditional jump runs its slot in a block of its own, then sets the pc to the target and
// jumps. The J goes back from 0x100008 to 0x100000 and gets a checkpoint. The closing pc
// assignment is written even though the goto passes it by.
TEST(ControlFlowJump, JumpToALabelIsAGotoAndJalKeepsItsLink) {
  CodeGenerator gen({}, nullptr);
  Pair p = assemblePair("j @100000", "addiu $2, $2, 1", 0x100008);
  EXPECT_EQ(gen.generateBranch(p.branch, p.slot, testFunction(), withLabels({0x100000}), kSlot),
            "    ctx->pc = 0x100008u;\n"
            "    {\n" +
                kSlotLines8 +
                "    }\n"
                "    ctx->pc = 0x100000u;\n"
                "    if (runtime->eeCheckpointDue()) {\n"
                "        return;\n"
                "    }\n"
                "    goto label_100000;\n"
                "    ctx->pc = 0x100010u;\n");
  // A JAL to a label of its own function: the link, no checkpoint.
  p = assemblePair("jal @100000", "nop", 0x100008);
  EXPECT_EQ(gen.generateBranch(p.branch, p.slot, testFunction(), withLabels({0x100000})),
            "    ctx->pc = 0x100008u;\n"
            "    SET_GPR_U32(ctx, 31, 0x100010u);\n"
            "    ctx->pc = 0x100000u;\n"
            "    goto label_100000;\n"
            "    ctx->pc = 0x100010u;\n");
}

// Here each target lies outside the function, and the form depends on what the generator knows
// about it: a J to an address in setFunctionNames() becomes a direct call, while the other cases
// go through dispatchGuestBranch().
TEST(ControlFlowJump, OtherFunctionsAreCalledByDeclaredNameOrDispatched) {
  std::vector<Symbol> symbols(2);
  symbols[0].name = "_symbolOnly";
  symbols[0].address = 0x300000;
  symbols[0].isFunction = true;
  symbols[1].name = "named";
  symbols[1].address = 0x200000;
  symbols[1].isFunction = true;
  CodeGenerator gen(symbols, nullptr);
  // Only 0x200000 gets a generated name; the function at 0x300000 stays known by its symbol alone.
  gen.setFunctionNames({{0x200000, "named_0x200000"}});

  Pair p = assemblePair("j @200000", "nop", 0x100008);
  // The return after the call ends this function, as a J leaves no return address to come back to.
  EXPECT_EQ(gen.generateBranch(p.branch, p.slot, testFunction(), withLabels({})),
            "    ctx->pc = 0x100008u;\n"
            "    ctx->pc = 0x200000u;\n"
            "    named_0x200000(rdram, ctx, runtime); return;\n"
            "    ctx->pc = 0x100010u;\n");

  // A function symbol without output has no declaration: the jump goes
  // through the runtime rather than to an undeclared name.
  p = assemblePair("j @300000", "nop", 0x100008);
  // The return address argument is 0x0 because a J writes no link. When the dispatch yields false
  // the function returns; otherwise it goes on at 0x100010.
  EXPECT_EQ(gen.generateBranch(p.branch, p.slot, testFunction(), withLabels({})),
            "    ctx->pc = 0x100008u;\n"
            "    ctx->pc = 0x300000u;\n"
            "    if (!runtime->dispatchGuestBranch(rdram, ctx, 0x300000u, 0x100008u, 0x0u, "
            "PS2Runtime::GuestBranchKind::DirectJump, \"J\")) {\n"
            "        return;\n"
            "    }\n"
            "    ctx->pc = 0x100010u;\n");

  // Into the middle of another function.
  p = assemblePair("j @200010", "nop", 0x100008);
  EXPECT_NE(gen.generateBranch(p.branch, p.slot, testFunction(), withLabels({}))
                .find("dispatchGuestBranch(rdram, ctx, 0x200010u, 0x100008u, 0x0u, "
                      "PS2Runtime::GuestBranchKind::DirectJump, \"J\")"),
            std::string::npos);

  // A JAL is dispatched even to a named function, with its return address.
  p = assemblePair("jal @200000", "nop", 0x100008);
  EXPECT_EQ(gen.generateBranch(p.branch, p.slot, testFunction(), withLabels({})),
            "    ctx->pc = 0x100008u;\n"
            "    SET_GPR_U32(ctx, 31, 0x100010u);\n"
            "    ctx->pc = 0x200000u;\n"
            "    if (!runtime->dispatchGuestBranch(rdram, ctx, 0x200000u, 0x100008u, 0x100010u, "
            "PS2Runtime::GuestBranchKind::DirectCall, \"JAL\")) {\n"
            "        return;\n"
            "    }\n"
            "    ctx->pc = 0x100010u;\n");
}

// A relocation at the address of the JAL that names a known handler replaces the guest call,
// whatever the encoded target 0x200000 is. One leading underscore may be removed to find the name:
// _malloc gives malloc, and ___divdi3 gives __divdi3, keeping two of its three.
TEST(ControlFlowHandler, JalWithAHandlerRelocationCallsTheHandler) {
  const std::pair<std::string, std::string> cases[] = {
      {"sceSifLoadModule", "ps2_syscalls::sceSifLoadModule"},  // in both tables: the kernel call
      {"_FlushCache", "ps2_syscalls::FlushCache"},
      {"_malloc", "ps2_stubs::malloc"},
      {"___divdi3", "ps2_stubs::__divdi3"},
  };
  for (const auto& [relocation, call] : cases) {
    CodeGenerator gen({}, nullptr);
    gen.setRelocationNames({{0x100008, relocation}});
    const Pair p = assemblePair("jal @200000", "nop", 0x100008);
    // The pc is set to the return address before the handler is called, so after a handler that
    // leaves it alone the function runs on at 0x100010. If the handler moved the pc, the function
    // returns at once, so that control can go where the new pc points.
    EXPECT_EQ(gen.generateBranch(p.branch, p.slot, testFunction(), withLabels({})),
              "    ctx->pc = 0x100008u;\n"
              "    SET_GPR_U32(ctx, 31, 0x100010u);\n"
              "    ctx->pc = 0x200000u;\n"
              "    {\n"
              "        ctx->pc = 0x100010u;\n"
              "        " +
                  call +
                  "(rdram, ctx, runtime);\n"
                  "    }\n"
                  "    if (ctx->pc != 0x100010u) { return; }\n"
                  "    ctx->pc = 0x100010u;\n")
        << relocation;
  }
  // Names neither table knows, and the empty name, are plain calls.
  for (const std::string relocation : {"", "_divdi3", "myOwnFunction"}) {
    CodeGenerator gen({}, nullptr);
    gen.setRelocationNames({{0x100008, relocation}});
    const Pair p = assemblePair("jal @200000", "nop", 0x100008);
    // _divdi3 is one underscore short of the known name __divdi3, and is not matched to it.
    EXPECT_NE(gen.generateBranch(p.branch, p.slot, testFunction(), withLabels({})).find("DirectCall"),
              std::string::npos)
        << relocation;
  }
}

// The target is read from $ra before the slot, which may load a new value there. With strict
// diagnostics on, the return is passed through dispatchGuestBranch() and its answer is ignored;
// otherwise the pc is simply set. Both ways end in a return.
TEST(ControlFlowRegister, ReturnThroughRa) {
  CodeGenerator gen({}, nullptr);
  const Pair p = assemblePair("jr $ra", "addiu $2, $2, 1", 0x100008);
  FunctionAnalysis a = withLabels({0x100040});
  a.jumpTableTargets[0x100008] = {0x100040};  // a return never switches
  EXPECT_EQ(gen.generateBranch(p.branch, p.slot, testFunction(), a, kSlot),
            "    ctx->pc = 0x100008u;\n"
            "    {\n"
            "        const uint32_t jumpTarget = GPR_U32(ctx, 31);\n" +
                kSlotLines8 +
                "        ctx->pc = jumpTarget;\n"
                "        #if defined(TRNX_STRICT_RETURN_DIAGNOSTICS) && TRNX_STRICT_RETURN_DIAGNOSTICS\n"
                "        (void)runtime->dispatchGuestBranch(rdram, ctx, jumpTarget, 0x100008u, 0u, "
                "PS2Runtime::GuestBranchKind::Return, \"JR $ra\");\n"
                "        return;\n"
                "        #else\n"
                "        ctx->pc = jumpTarget;\n"
                "        return;\n"
                "        #endif\n"
                "    }\n"
                "    ctx->pc = 0x100010u;\n");
}

TEST(ControlFlowRegister, JumpTableSwitchThenDispatch) {
  CodeGenerator gen({}, nullptr);
  Pair p = assemblePair("jr $2", "nop", 0x100008);
  FunctionAnalysis a = withLabels({0x100040, 0x100020});
  // 0x100040 is listed twice and the targets are out of order. A repeated case label would not
  // compile, so the switch must hold it once.
  a.jumpTableTargets[0x100008] = {0x100040, 0x100020, 0x100040};
  // A target that matches no case leaves the switch and goes to the runtime dispatch, so an
  // incomplete table does not lose a jump.
  EXPECT_EQ(gen.generateBranch(p.branch, p.slot, testFunction(), a),
            "    ctx->pc = 0x100008u;\n"
            "    {\n"
            "        const uint32_t jumpTarget = GPR_U32(ctx, 2);\n"
            "        ctx->pc = jumpTarget;\n"
            "        switch (jumpTarget) {\n"
            "            case 0x100020u: goto label_100020;\n"
            "            case 0x100040u: goto label_100040;\n"
            "            default: break;\n"
            "        }\n"
            "        if (!runtime->dispatchGuestBranch(rdram, ctx, jumpTarget, 0x100008u, 0x0u, "
            "PS2Runtime::GuestBranchKind::IndirectJump, \"JR\")) {\n"
            "            return;\n"
            "        }\n"
            "    }\n"
            "    ctx->pc = 0x100010u;\n");

  p = assemblePair("jalr $25", "addiu $2, $2, 1", 0x100008);
  // The target is copied before $ra is written and before the slot runs, so neither can change
  // where the call goes. The slot already sees the new $ra.
  EXPECT_EQ(gen.generateBranch(p.branch, p.slot, testFunction(), withLabels({}), kSlot),
            "    ctx->pc = 0x100008u;\n"
            "    {\n"
            "        const uint32_t jumpTarget = GPR_U32(ctx, 25);\n"
            "        SET_GPR_U32(ctx, 31, 0x100010u);\n" +
                kSlotLines8 +
                "        ctx->pc = jumpTarget;\n"
                "        if (!runtime->dispatchGuestBranch(rdram, ctx, jumpTarget, 0x100008u, 0x100010u, "
                "PS2Runtime::GuestBranchKind::IndirectCall, \"JALR\")) {\n"
                "            return;\n"
                "        }\n"
                "    }\n"
                "    ctx->pc = 0x100010u;\n");
}

TEST(ControlFlowDelaySlot, SlotTextIsTranslatedCommentedAndSplitIntoLines) {
  CodeGenerator gen({}, nullptr);
  Pair p = assemblePair("jr $ra", "addiu $2, $2, 1", 0x100008);
  // The tab comes out as a question mark in the generated comment.
  p.slot.text = "addiu\tv0,v0,1";
  // Taking the translation from the same generator limits the test to how the slot is wrapped, not
  // to what the addition becomes.
  const std::string translation = gen.translateInstruction(p.slot);
  const std::string text = gen.generateBranch(p.branch, p.slot, testFunction(), withLabels({}));
  EXPECT_NE(text.find("        ctx->branch_pc = 0x100008u;\n"
                      "        // 0x10000c: 0x24420001  addiu?v0,v0,1 (Delay Slot)\n"
                      "        " +
                      translation +
                      "\n"
                      "        ctx->in_delay_slot = false;\n"),
            std::string::npos)
      << text;

  gen.setEmitComments(false);
  EXPECT_EQ(gen.generateBranch(p.branch, p.slot, testFunction(), withLabels({})).find("// 0x10000c"),
            std::string::npos);

  // Ready-made text: every line gets the prefix, empty lines are dropped.
  const std::string ready = gen.generateBranch(p.branch, p.slot, testFunction(), withLabels({}), "a;\n\nb;\n");
  EXPECT_NE(
      ready.find("        ctx->branch_pc = 0x100008u;\n        a;\n        b;\n        ctx->in_delay_slot = false;\n"),
      std::string::npos)
      << ready;
}

// These three spellings have no effect, so the slot lines are left out altogether. addiu $0, $0, 0
// is not encoded as zero, so the check has to cover more than the all-zero word.
TEST(ControlFlowDelaySlot, NopFormsWriteNoSlot) {
  CodeGenerator gen({}, nullptr);
  for (const std::string slot : {"nop", "addiu $0, $0, 0", "sll $0, $0, 0"}) {
    const Pair p = assemblePair("jr $ra", slot, 0x100008);
    EXPECT_EQ(gen.generateBranch(p.branch, p.slot, testFunction(), withLabels({})).find("in_delay_slot"),
              std::string::npos)
        << slot;
  }
  // SLL into $zero with a shift is not the canonical NOP.
  const Pair p = assemblePair("jr $ra", "sll $0, $2, 3", 0x100008);
  // It still gets its slot lines, although $zero is its only destination.
  EXPECT_NE(gen.generateBranch(p.branch, p.slot, testFunction(), withLabels({})).find("in_delay_slot"),
            std::string::npos);
}

// A label at 0x10000C means that code can enter at the slot itself. The pc is tested first: an
// entry at the slot runs it and skips the branch, going on at 0x100010, while any other entry sets
// the pc to the branch and takes the usual path.
TEST(ControlFlowDelaySlot, EntryIntoTheSlotRunsItAndContinuesAfterTheBranch) {
  CodeGenerator gen({}, nullptr);
  const Pair p = assemblePair("jr $ra", "addiu $2, $2, 1", 0x100008);
  const std::string common = "    if (ctx->pc == 0x10000Cu) {\n" + kSlotLines8 + "        ctx->pc = 0x100010u;\n";
  std::string text = gen.generateBranch(p.branch, p.slot, testFunction(), withLabels({0x10000c}), kSlot);
  // rfind() with position 0 can match only at the start, so this checks that the text begins with
  // the entry block.
  EXPECT_EQ(text.rfind(common + "        goto label_fallthrough_0x100008;\n    }\n    ctx->pc = 0x100008u;\n", 0), 0u)
      << text;
  // With no label at 0x100010 the generator adds one of its own after the branch. The branch
  // address in its name keeps it distinct from those of other branches in the same function.
  EXPECT_NE(text.find("    }\nlabel_fallthrough_0x100008:\n    ctx->pc = 0x100010u;\n"), std::string::npos) << text;

  // With 0x100010 already labelled, the goto uses that label and no extra one is written.
  text = gen.generateBranch(p.branch, p.slot, testFunction(), withLabels({0x10000c, 0x100010}), kSlot);
  EXPECT_EQ(text.rfind(common + "        goto label_100010;\n    }\n    ctx->pc = 0x100008u;\n", 0), 0u) << text;
  EXPECT_EQ(text.find("label_fallthrough"), std::string::npos) << text;
}

}  // namespace
