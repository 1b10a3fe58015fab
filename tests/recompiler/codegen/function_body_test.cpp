/*
 * Checks the C++ text that CodeGenerator::generateFunction builds from short assembled MIPS
 * snippets, from the include block to the closing brace. A test assembles guest code at kBase,
 * describes it with functionFor, sets names, entries or comment output on a generator, and then
 * compares the text or searches it for fragments. Those settings have to be in place before
 * generateFunction runs, since they shape its text. Two tests also pass the text to the host
 * compilers, because a string that looks right can still break C++ rules on jumps or comments.
 * Expected addresses follow from kBase plus four bytes per instruction.
 */
#include "codegen/code_generator.h"

#include <gtest/gtest.h>

#include "guest_fixture.h"
#include "records/diagnostics_report.h"

namespace {

constexpr uint32_t kBase = 0x100000;

// The end address is exclusive: five instructions from 0x100000 put the last at 0x100010 and the
// end at 0x100014. An empty list would make back() undefined, so it gives end equal to start.
Function functionFor(const std::vector<Instruction>& insts, const std::string& name, uint32_t start = kBase) {
  Function f;
  f.name = name;
  f.start = start;
  f.end = insts.empty() ? start : insts.back().address + 4;
  f.isDozoviiled = true;
  return f;
}

// The statement the translator gives, as the body embeds it.
std::string statement(CodeGenerator& gen, const Instruction& inst) { return gen.translateInstruction(inst); }

// Compares the whole text, so a moved blank line or a changed hex format fails here. Instruction
// and branch text comes from the generator itself, which leaves this test to check how the pieces
// are ordered and joined, not how they are translated.
TEST(FunctionBodyLayout, IncludesHeaderEntrySwitchAndInstructions) {
  auto insts = fixture::assemble(R"(
        addiu $2, $2, 1
        jal   @100200
        nop
        addiu $3, $3, 1
        addiu $4, $4, 1
)",
                                 kBase);
  insts[0].text = "addiu\tv0,v0,1";  // a kept text wins; its tab cannot stand in a comment
  CodeGenerator gen({}, nullptr);
  gen.setFunctionNames({{kBase, "work_0x100000"}});
  // The entries are given out of order and with 0x100010 twice. The switch must list them
  // ascending and once, because a repeated case label would not compile.
  gen.setResumableEntries({{kBase, {0x100010, 0x10000c, 0x100010}}});
  const Function f = functionFor(insts, "work");
  const std::string text = gen.generateFunction(f, insts, true);
  // Without kept text (low-memory mode) the comment asks the decoder.
  EXPECT_EQ(CodeGenerator::disassembly(insts[1]).rfind("jal", 0), 0u);
  const std::string expected =
      "#include <stdexcept>\n"
      "#include \"ps2_runtime_macros.h\"\n"
      "#include \"ps2_runtime.h\"\n"
      "#include <trnspiled_functions.h>\n"
      "#include <trnspiled_stubs.h>\n\n"
      "#include \"ps2_syscalls.h\"\n"
      "#include \"ps2_stubs.h\"\n\n"
      "#ifdef PS2_FUNCTION_LOG_TRACKER\n"
      "#include \"ps2_log.h\"\n"
      "#endif\n\n"
      "// Function: work\n"
      "// Address: 0x100000 - 0x100014\n"
      "void work_0x100000(uint8_t* rdram, R5900Context* ctx, PS2Runtime *runtime) {\n"
      "#ifdef PS2_FUNCTION_LOG_TRACKER\n"
      "    PS_LOG_ENTRY(\"work_0x100000\");\n"
      "#endif\n\n"
      "    switch (ctx->pc) {\n"
      "        case 0x10000cu: goto label_10000c;\n"
      "        case 0x100010u: goto label_100010;\n"
      "        default: break;\n"
      "    }\n\n"
      "    ctx->pc = 0x100000u;\n\n"
      "    // 0x100000: 0x24420001  addiu?v0,v0,1\n"
      "    ctx->pc = 0x100000u;\n"
      "    " +
      statement(gen, insts[0]) +
      "\n"
      "    // 0x100004: 0xc040080  " +
      CodeGenerator::disassembly(insts[1]) + "\n" +
      gen.generateBranch(insts[1], insts[2], f, gen.analyzeFunction(f, insts)) +
      "label_10000c:\n"
      "    // 0x10000c: 0x24630001  " +
      CodeGenerator::disassembly(insts[3]) +
      "\n"
      "    ctx->pc = 0x10000cu;\n"
      "    " +
      statement(gen, insts[3]) +
      "\n"
      "label_100010:\n"
      "    // 0x100010: 0x24840001  " +
      CodeGenerator::disassembly(insts[4]) +
      "\n"
      "    ctx->pc = 0x100010u;\n"
      "    " +
      statement(gen, insts[4]) +
      "\n"
      "    ctx->pc = 0x100014u;\n"
      "}\n";
  EXPECT_EQ(text, expected);
}

// With no instructions there is no entry switch and no closing pc line; the opening assignment of
// ctx->pc remains. Passing false as the last argument leaves out the include block that the
// previous test expects.
TEST(FunctionBodyLayout, EmptyFunctionAndNoEntries) {
  CodeGenerator gen({}, nullptr);
  gen.setFunctionNames({{kBase, "empty_0x100000"}});
  EXPECT_EQ(gen.generateFunction(functionFor({}, "empty"), {}, false),
            "// Function: empty\n"
            "// Address: 0x100000 - 0x100000\n"
            "void empty_0x100000(uint8_t* rdram, R5900Context* ctx, PS2Runtime *runtime) {\n"
            "#ifdef PS2_FUNCTION_LOG_TRACKER\n"
            "    PS_LOG_ENTRY(\"empty_0x100000\");\n"
            "#endif\n\n"
            "    ctx->pc = 0x100000u;\n\n"
            "}\n");
}

TEST(FunctionBodyLayout, MissingNameAndMissingDelaySlot) {
  // Without a generated name the function is still rendered; a final
  // branch whose slot lies outside gets a NOP slot and no closing pc line.
  const auto insts = fixture::assemble("addiu $2, $2, 1\njr $ra", kBase);
  // Guards the premise of the test: if the assembler filled the slot with a nop of its own, the jr
  // would no longer be last and the missing slot would go untested.
  ASSERT_EQ(insts.size(), 2u);
  CodeGenerator gen({}, nullptr);
  gen.setEmitComments(false);
  const Function f = functionFor(insts, "lost");
  const std::string text = gen.generateFunction(f, insts, false);
  EXPECT_NE(text.find("void Errorfunc_100000(uint8_t* rdram"), std::string::npos) << text;
  EXPECT_NE(text.find("    PS_LOG_ENTRY(\"Errorfunc_100000\");\n"), std::string::npos);
  EXPECT_EQ(text.find("in_delay_slot"), std::string::npos) << text;
  // The jr sits at 0x100004, so its fall-through address is 0x100004 + 8 = 0x10000C, although the
  // function's range ends at 0x100008. Branch text prints this address with upper-case digits, so
  // the search must do the same.
  EXPECT_NE(text.find("        #endif\n    }\n    ctx->pc = 0x10000Cu;\n}\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("ctx->pc = 0x100008u;\n}"), std::string::npos) << text;
}

// Address 0x100004 is both the slot of the jr at 0x100000 and a place to resume. The label
// therefore stands ahead of the branch with a test of ctx->pc behind it: a resumed run arrives
// with pc at 0x100004 and enters the block, while a run from the top has pc at 0x100000 and goes
// on to the branch. The fall-through label then sets pc to 0x100008, the address after the slot.
TEST(FunctionBodyLayout, ResumableEntryInADelaySlotIsLabelledBeforeTheBranch) {
  const auto insts = fixture::assemble("jr $ra\naddiu $2, $2, 1\naddiu $3, $3, 1", kBase);
  CodeGenerator gen({}, nullptr);
  gen.setFunctionNames({{kBase, "f_0x100000"}});
  gen.setResumableEntries({{kBase, {0x100004}}});
  gen.setEmitComments(false);
  const std::string text = gen.generateFunction(functionFor(insts, "f"), insts, false);
  EXPECT_NE(text.find("label_100004:\n    if (ctx->pc == 0x100004u) {\n"), std::string::npos) << text;
  EXPECT_NE(text.find("label_fallthrough_0x100000:\n    ctx->pc = 0x100008u;\n"), std::string::npos) << text;
  // The instruction after the slot is rendered on its own.
  EXPECT_NE(text.find("    ctx->pc = 0x100008u;\n    SET_GPR_S32(ctx, 3,"), std::string::npos) << text;
}

TEST(FunctionBodyComments, GuestNamesCannotInjectCode) {
  // A name from an ELF or DWARF string may hold line breaks and a trailing
  // backslash; in a comment they would end it (or splice the next line).
  for (const std::string name : {std::string("f\nint injected = 1;\n//"), std::string("g\\")}) {
    CodeGenerator gen({}, nullptr);
    gen.setFunctionNames({{kBase, "safe_0x100000"}});
    auto insts = fixture::assemble("addiu $2, $2, 1", kBase);
    insts[0].text = "addiu v0,v0,1\\";
    const std::string text = gen.generateFunction(functionFor(insts, name), insts, true);
    // The search starts with the line break because the words may stay inside the comment; they
    // would be code if they began a line of their own.
    EXPECT_EQ(text.find("\nint injected"), std::string::npos) << text;
    for (const auto& compiler : fixture::compilers()) {
      EXPECT_EQ(
          fixture::compileErrors(compiler, text,
                                 {{"trnspiled_functions.h",
                                   "#pragma once\n#include <cstdint>\nstruct R5900Context;\nclass PS2Runtime;\n"
                                   "void safe_0x100000(uint8_t* rdram, R5900Context* ctx, PS2Runtime *runtime);\n"},
                                  {"trnspiled_stubs.h", "#pragma once\n"}}),
          "")
          << compiler << "\n"
          << text;
    }
  }
}

// The lui puts 0x10010000 in $8, and the negative offsets reach the registers noted beside the
// stores, for example 0x10010000 - 0x1fe0 = 0x1000e020. The addiu changes $5 after it has been
// stored, so reading $5 at the final call would pass the wrong value. The fourth store is left to
// the tests, which place it in different positions.
const std::string kKickStores = R"(
        lui   $8, 0x1001
        sw    $4, -0x1fe0($8)    # D_PCR    0x1000e020
        sw    $5, -0x1ff0($8)    # D_STAT   0x1000e010
        addiu $5, $5, 1
        sw    $6, -0x5fd0($8)    # GIF TADR 0x1000a030
)";

// Register values known from lui, ori and $0 are folded into the call: lui 0x12 gives 0x120000,
// and $0 gives 0x0. The arguments follow the order of the stores, and the call appears at the
// address of the fourth, 0x10001c.
TEST(FunctionBodyGifKick, ConstantValuesBecomeLiterals) {
  const auto insts = fixture::assemble(R"(
        lui   $8, 0x1001
        ori   $4, $0, 0x1
        sw    $4, -0x1fe0($8)
        sw    $0, -0x1ff0($8)
        lui   $6, 0x12
        sw    $6, -0x5fd0($8)
        ori   $7, $0, 0x185
        sw    $7, -0x6000($8)
)",
                                       kBase);
  CodeGenerator gen({}, nullptr);
  gen.setEmitComments(false);
  const std::string text = gen.generateFunction(functionFor(insts, "kick"), insts, false);
  EXPECT_NE(text.find("    ctx->pc = 0x10001cu;\n"
                      "    runtime->kickGifDmaChainFromMMIO(rdram, ctx, 0x1u, 0x0u, 0x120000u, 0x185u);\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("gifDmaKickValue_"), std::string::npos);
  EXPECT_EQ(text.find("ctx->pc = 0x100008u;"), std::string::npos) << "stores are not translated";
}

// C++ forbids a goto that enters the scope of an initialised variable past its declaration. The
// braces end the scope of the temporaries before label_100020, so the switch can jump there. A
// temporary's name joins the store's address and its index from 0 to 3, as in
// gifDmaKickValue_100008_1.
TEST(FunctionBodyGifKick, TemporariesLiveInABlockTheEntrySwitchCannotCross) {
  // The values are unknown: each store captures its register in a
  // temporary at its own position. A call after the kick gives the
  // function a resume point that the entry switch jumps to.
  const auto insts = fixture::assemble(kKickStores + R"(
        sw    $7, -0x6000($8)    # GIF CHCR 0x1000a000
        jal   @100200
        nop
        addiu $2, $2, 1
)",
                                       kBase);
  CodeGenerator gen({}, nullptr);
  gen.setFunctionNames({{kBase, "kick_0x100000"}});
  gen.setEmitComments(false);
  const std::string text = gen.generateFunction(functionFor(insts, "kick"), insts, true);
  EXPECT_NE(text.find("    {\n"
                      "    uint32_t gifDmaKickValue_100004_0 = GPR_U32(ctx, 4);\n"
                      "    uint32_t gifDmaKickValue_100008_1 = GPR_U32(ctx, 5);\n"
                      "    ctx->pc = 0x10000cu;\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("    uint32_t gifDmaKickValue_100014_3 = GPR_U32(ctx, 7);\n"
                      "    ctx->pc = 0x100014u;\n"
                      "    runtime->kickGifDmaChainFromMMIO(rdram, ctx, gifDmaKickValue_100004_0, "
                      "gifDmaKickValue_100008_1, gifDmaKickValue_100010_2, gifDmaKickValue_100014_3);\n"
                      "    }\n"),
            std::string::npos)
      << text;
  // No resumable entries were set on this generator. The case comes from the jal at 0x100018,
  // whose return address lies past its slot: 0x100018 + 8 = 0x100020.
  EXPECT_NE(text.find("case 0x100020u: goto label_100020;"), std::string::npos);
  for (const auto& compiler : fixture::compilers()) {
    EXPECT_EQ(
        fixture::compileErrors(compiler, text,
                               {{"trnspiled_functions.h", "#pragma once\n"}, {"trnspiled_stubs.h", "#pragma once\n"}}),
        "")
        << compiler << "\n"
        << text;
  }
}

// The last store is the slot of the jr at 0x100014, so its capture and the kick call must be
// emitted inside the slot, before in_delay_slot is cleared. The first three temporaries were
// declared outside the branch and must still be in scope there, which is why their block stays
// open until after the branch text.
TEST(FunctionBodyGifKick, FourthStoreInTheReturnDelaySlot) {
  auto insts = fixture::assemble(kKickStores + R"(
        jr    $ra
        sw    $7, -0x6000($8)    # GIF CHCR 0x1000a000
)",
                                 kBase);
  insts[6].text = "sw a3,-24576(t0)";
  CodeGenerator gen({}, nullptr);
  const std::string text = gen.generateFunction(functionFor(insts, "kick"), insts, false);
  EXPECT_NE(text.find("        ctx->branch_pc = 0x100014u;\n"
                      "        // 0x100018: 0xad07a000  sw a3,-24576(t0) (Delay Slot)\n"
                      "        uint32_t gifDmaKickValue_100018_3 = GPR_U32(ctx, 7);\n"
                      "        runtime->kickGifDmaChainFromMMIO(rdram, ctx, gifDmaKickValue_100004_0, "
                      "gifDmaKickValue_100008_1, gifDmaKickValue_100010_2, gifDmaKickValue_100018_3);\n"
                      "        ctx->in_delay_slot = false;\n"),
            std::string::npos)
      << text;
  // The block of the first three temporaries closes after the return.
  EXPECT_NE(text.find("        #endif\n    }\n    ctx->pc = 0x10001Cu;\n    }\n}\n"), std::string::npos) << text;
}

// Merging the stores is valid for an unbroken, ordered run that is entered from the top. An addiu
// between stores is accepted in the tests above, but a load is not. In the last case the bne
// targets 0x100008, so a jump there would skip the store at 0x100004 and reach a merged call
// without that store's value.
TEST(FunctionBodyGifKick, BrokenSequencesAreTranslatedStoreByStore) {
  const std::string cases[] = {
      // a load between the second and the third store
      "lui $8, 0x1001\nsw $4, -0x1fe0($8)\nsw $5, -0x1ff0($8)\nlw $2, 0($8)\nsw $6, -0x5fd0($8)\nsw $7, -0x6000($8)",
      // the wrong order
      "lui $8, 0x1001\nsw $5, -0x1ff0($8)\nsw $4, -0x1fe0($8)\nsw $6, -0x5fd0($8)\nsw $7, -0x6000($8)",
      // a label after the first store (the backward branch's target)
      "lui $8, 0x1001\nsw $4, -0x1fe0($8)\nsw $5, -0x1ff0($8)\nsw $6, -0x5fd0($8)\nsw $7, -0x6000($8)\n"
      "bne $2, $0, @100008\nnop",
  };
  for (const auto& source : cases) {
    const auto insts = fixture::assemble(source, kBase);
    CodeGenerator gen({}, nullptr);
    EXPECT_EQ(gen.generateFunction(functionFor(insts, "nokick"), insts, false).find("kickGifDmaChainFromMMIO"),
              std::string::npos)
        << source;
  }
}

}  // namespace
