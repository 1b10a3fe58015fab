// Every shape of generated function compiles against the runtime interface,
// with both host compilers the game's build may use.
#include "codegen/code_generator.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "guest_fixture.h"

namespace {

constexpr uint32_t kBase = 0x100000;

struct Rendered {
  std::string source;
  std::vector<std::string> names;
};

// The forward declarations let the header stand on its own: the combined source below includes it
// ahead of ps2_runtime.h, so neither type has been declared by then.
std::string headerFor(const std::vector<std::string>& names) {
  std::string text = "#pragma once\n#include <cstdint>\nstruct R5900Context;\nclass PS2Runtime;\n";
  for (const auto& n : names) text += "void " + n + "(uint8_t* rdram, R5900Context* ctx, PS2Runtime *runtime);\n";
  return text;
}

// An empty string from compileErrors means success, so a failure shows the compiler's messages
// next to the source. The names in declared must cover the functions that the source calls by
// generated name, or the call fails as undeclared.
void expectCompiles(const std::string& source, const std::vector<std::string>& declared) {
  for (const auto& compiler : fixture::compilers()) {
    EXPECT_EQ(fixture::compileErrors(
                  compiler, source,
                  {{"trnspiled_functions.h", headerFor(declared)}, {"trnspiled_stubs.h", "#pragma once\n"}}),
              "")
        << compiler << "\n"
        << source;
  }
}

TEST(GeneratedCodeCompiles, EveryControlFlowShape) {
  // One function per group of shapes; each starts at its own address.
  const std::vector<std::pair<std::string, std::string>> bodies = {
      {"conditional", R"(
top:    beq   $4, $5, top
        addiu $2, $2, 1
        bnel  $4, $0, top
        addiu $2, $2, 1
        blez  $4, out
        nop
        bgtzl $4, out
        nop
        bltzal $4, top
        nop
        bgezall $4, out
        addiu $3, $3, 1
        bc1t  top
        nop
        bc1fl out
        nop
        bc2t  top
        nop
        bc0tl top
        addiu $3, $3, 1
        bc0f  top
        nop
out:    jr    $ra
        nop
)"},
      {"jumps", R"(
top:    jal   top
        nop
        jal   @300000
        nop
        jal   @300100
        nop
        j     @300000
        addiu $2, $2, 1
        j     @300010
        nop
        j     top
        addiu $2, $2, 1
)"},
      {"registers", R"(
        jalr  $25
        addiu $2, $2, 1
        jalr  $5, $25
        nop
        jr    $4
        nop
        jr    $ra
        nop
)"},
      {"slots", R"(
        beq   $4, $5, done
        addiu $2, $2, 1    # a resumable entry
        addiu $3, $3, 1    # another one
done:   jr    $ra
        addiu $2, $2, 1    # entry in a return's slot
        addiu $3, $3, 1
        syscall
        j     done
)"},
  };
  // One generator serves all the bodies, so names and entries are collected for the whole set
  // before anything is rendered. The order of the bodies fixes their addresses: "jumps" starts at
  // 0x101000 and "slots" at 0x103000, and the constants below rely on this.
  CodeGenerator gen({}, nullptr);
  std::unordered_map<uint32_t, std::string> names;
  std::vector<std::string> declared;
  std::vector<std::pair<Function, std::vector<Instruction>>> functions;
  uint32_t start = kBase;
  for (const auto& [name, body] : bodies) {
    const auto insts = fixture::assemble(body, start);
    ASSERT_FALSE(insts.empty()) << name;
    Function f;
    f.name = name;
    f.start = start;
    f.end = insts.back().address + 4;
    f.isDozoviiled = true;
    names[start] = fmt::format("{}_0x{:x}", name, start);
    declared.push_back(names[start]);
    functions.emplace_back(f, insts);
    // The longest body has 24 instructions, or 0x60 bytes, so a step of 0x1000 keeps the ranges
    // apart.
    start += 0x1000;
  }
  // This target gets a name and a declaration but no body; the source is compiled without needing
  // a definition for it.
  names[0x300000] = "other_0x300000";
  declared.push_back(names[0x300000]);
  gen.setFunctionNames(names);
  // The JAL at 0x101008 targets 0x300000, which also has a function name. The later search for the
  // sceSifLoadModule call shows that the relocation name takes precedence at that address.
  gen.setRelocationNames({{0x101008, "sceSifLoadModule"}});  // the second JAL of "jumps"
  // Of these entries, 0x103004 is the slot of the beq and 0x103010 the slot of the jr, so both
  // need a pc test, which is searched for below. The one at 0x103008 is an ordinary instruction
  // after a slot.
  gen.setResumableEntries({{0x103000, {0x103004, 0x103008, 0x103010}}});

  std::string source =
      "#include <stdexcept>\n#include <trnspiled_functions.h>\n\n"
      "#include \"ps2_runtime_macros.h\"\n#include \"ps2_runtime.h\"\n#include <trnspiled_stubs.h>\n"
      "#include \"ps2_syscalls.h\"\n#include \"ps2_stubs.h\"\n\n";
  // Passing false omits the includes, so the single block above serves all the functions joined in
  // one source.
  for (const auto& [f, insts] : functions) source += gen.generateFunction(f, insts, false) + "\n";
  EXPECT_NE(source.find("ps2_syscalls::sceSifLoadModule(rdram, ctx, runtime);"), std::string::npos);
  EXPECT_NE(source.find("if (ctx->pc == 0x103004u)"), std::string::npos);
  EXPECT_NE(source.find("if (ctx->pc == 0x103010u)"), std::string::npos);
  expectCompiles(source, declared);

  // The same functions each as a file of its own.
  for (const auto& [f, insts] : functions) expectCompiles(gen.generateFunction(f, insts, true), declared);
}

TEST(GeneratedCodeCompiles, JumpDelaySlotDeclaringAVariable) {
  // A slot statement that declares a variable, under a J that the entry
  // switch jumps past: the slot must sit in a block of its own.
  const auto insts = fixture::assemble("j @100200\naddiu $2, $2, 1\nj @100200\naddiu $2, $2, 1", kBase);
  CodeGenerator gen({}, nullptr);
  Function f;
  f.name = "f";
  f.start = kBase;
  f.end = kBase + 0x10;
  FunctionAnalysis analysis;
  // The analysis is filled by hand to match the handwritten switch, which jumps to the second J at
  // 0x100008. That goto passes the first slot's declaration of value, and both slots declare the
  // same name in one function, so without separate blocks the text would fail on either count.
  analysis.labels.insert(0x100008);
  const std::string slot = "uint32_t value = GPR_U32(ctx, 4);\nSET_GPR_U32(ctx, 2, value);";
  const std::string source =
      "#include <stdexcept>\n#include \"ps2_runtime_macros.h\"\n#include \"ps2_runtime.h\"\n"
      "void f_0x100000(uint8_t* rdram, R5900Context* ctx, PS2Runtime *runtime) {\n"
      "    switch (ctx->pc) {\n        case 0x100008u: goto label_100008;\n        default: break;\n    }\n" +
      gen.generateBranch(insts[0], insts[1], f, analysis, slot) + "label_100008:\n" +
      gen.generateBranch(insts[2], insts[3], f, analysis, slot) + "}\n";
  expectCompiles(source, {});
}

}  // namespace
