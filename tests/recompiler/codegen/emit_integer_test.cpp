// Integer, memory and system instructions: the statement texts where the
// address decides the access path, and R5900 behaviour that no Linux MIPS
// emulator shows (divide by zero, three-operand multiply, traps, the SA
// register, overflow exceptions, the GIF kick), run as compiled statements
// on given registers. The guest encodings come from the cross assembler.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <sstream>

#include "codegen/code_generator.h"
#include "codegen/emitters.h"
#include "guest_fixture.h"

namespace {

constexpr uint32_t kBase = 0x100000;

// An instruction from the cross assembler, or from a word written
// "word 0x..." for what the assembler expands under the 32-bit ABI.
Instruction one(const std::string& source) {
  if (source.rfind("word ", 0) == 0)
    return fixture::decodeWord(kBase, uint32_t(std::stoul(source.substr(5), nullptr, 16)));
  const auto insts = fixture::assemble(source, kBase);
  EXPECT_EQ(insts.size(), 1u) << source;
  return insts.empty() ? Instruction{} : insts[0];
}

TEST(IntegerEmitterText, AddressPathsAndEdgeForms) {
  struct Case {
    std::string source;
    ConstAddress constant;
    bool mmio;
    std::string text;
  };
  const Case cases[] = {
      {"addiu $0, $4, 1", {}, false, "// NOP (addiu $zero, ...)"},
      {"daddiu $0, $4, 1", {}, false, "SET_GPR_U64(ctx, 0, GPR_U64(ctx, 4) + (uint64_t)(int64_t)(int32_t)1);"},
      {"sll $0, $0, 0", {}, false, "// NOP"},
      {"sll $0, $4, 2", {}, false, ""},
      {"lw $2, -4($29)", {}, false, "SET_GPR_S32(ctx, 2, (int32_t)READ32(ADD32(GPR_U32(ctx, 29), 4294967292)));"},
      // hardware registers: always the runtime
      {"lw $2, 0($8)",
       {true, 0x10003000},
       false,
       "SET_GPR_S32(ctx, 2, (int32_t)runtime->Load32(rdram, ctx, 0x10003000u));"},
      // plain RAM through kernel segment 0 is not special
      {"lbu $2, 0($8)", {true, 0x80100000}, false, "SET_GPR_ZE32(ctx, 2, (uint8_t)FAST_READ8(0x80100000u));"},
      // the 128-bit forms clear the low four bits
      {"lq $2, 4($8)", {true, 0x00200014}, false, "SET_GPR_VEC(ctx, 2, FAST_READ128(0x200010u));"},
      {"lq $2, 4($8)", {}, false, "SET_GPR_VEC(ctx, 2, READ128(((ADD32(GPR_U32(ctx, 8), 4)) & ~0xFu)));"},
      {"sw $2, 0($8)",
       {true, 0x00200000},
       false,
       "do { uint32_t _value = static_cast<uint32_t>(GPR_U32(ctx, 2)); ps2TraceGuestWrite(rdram, 0x200000u, 4u, "
       "_value, 0u, \"WRITE32\", ctx); FAST_WRITE32(0x200000u, _value); } while (0);"},
      // an MMIO annotation wins over the fast path, with or without a constant
      {"sh $2, 2($8)", {}, true, "runtime->Store16(rdram, ctx, ADD32(GPR_U32(ctx, 8), 2), (uint16_t)GPR_U32(ctx, 2));"},
      // sd $2, 0($8)
      {"word 0xFD020000", {true, 0x00200000}, true, "runtime->Store64(rdram, ctx, 0x200000u, GPR_U64(ctx, 2));"},
      // VU0 micro memory and VU1 data memory are device memory: a constant
      // store there must not take the fast path into RAM
      {"sw $2, 0($8)", {true, 0x11000010}, false, "runtime->Store32(rdram, ctx, 0x11000010u, GPR_U32(ctx, 2));"},
      {"sw $2, 0($8)", {true, 0x1100C000}, false, "runtime->Store32(rdram, ctx, 0x1100C000u, GPR_U32(ctx, 2));"},
      {"sqc2 $vf3, 0($8)",
       {true, 0x1100FFF0},
       false,
       "runtime->Store128(rdram, ctx, 0x1100FFF0u, _mm_castps_si128(ctx->vu0_vf[3]));"},
      // LL and SC ignore both the constant and the annotation
      // ll $2, 8($8)
      {"word 0xC1020008",
       {true, 0x10000000},
       true,
       "{ uint32_t addr = ADD32(GPR_U32(ctx, 8), 8); SET_GPR_S32(ctx, 2, (int32_t)READ32(addr)); ctx->llbit = 1; "
       "ctx->lladdr = addr; }"},
      {"syscall 5", {}, false, "ctx->pc = 0x100004u;\nruntime->handleSyscall(rdram, ctx, 0x5u);"},
      {"tgeiu $4, -2",
       {},
       false,
       "if (GPR_U64(ctx, 4) >= (uint64_t)(int64_t)(int32_t)4294967294) { runtime->handleTrap(rdram, ctx); }"},
  };
  for (const Case& c : cases) {
    Instruction inst = one(c.source);
    inst.hasMmio = c.mmio;
    CodeGenerator gen({}, nullptr);
    EXPECT_EQ(gen.translateInstruction(inst, c.constant), c.text) << c.source;
  }
}

TEST(IntegerEmitterText, SpecialAddressWindows) {
  const std::pair<uint32_t, bool> cases[] = {
      {0x00100000, false}, {0x01FFFFFC, false}, {0x0FFFFFFC, false}, {0x10000000, true},  {0x1000FFFF, true},
      {0x10010000, false}, {0x11000000, true},  {0x11000FFF, true},  {0x11001000, false}, {0x11003FFC, false},
      {0x11004000, true},  {0x1100BFFF, true},  {0x1100C000, true},  {0x1100FFFF, true},  {0x11010000, false},
      {0x12000000, true},  {0x12001FFF, true},  {0x12002000, false}, {0x1FC00000, true},  {0x1FFFFFFF, true},
      {0x70000000, true},  {0x70003FFF, true},  {0x70004000, false}, {0x80100000, false}, {0xA0100000, false},
      {0x9000E010, true},  {0xBFC00000, true},  {0xC0000000, true},  {0xFFFFFFFF, true},
  };
  for (const auto& [address, special] : cases) EXPECT_EQ(isSpecialAddress(address), special) << std::hex << address;
}

TEST(IntegerEmitterText, UnknownEncodingsThrowAtRunTime) {
  CodeGenerator gen({}, nullptr);
  Instruction inst = fixture::decodeWord(0x100000, 0x4C000000);  // opcode 19
  EXPECT_EQ(gen.translateInstruction(inst),
            "throw std::runtime_error(\"Unhandled opcode: 0x13 at 0x100000 raw=0x4C000000\");");
  inst = fixture::decodeWord(0x100000, 0x00000001);  // SPECIAL function 1
  EXPECT_EQ(gen.translateInstruction(inst),
            "throw std::runtime_error(\"Unhandled SPECIAL instruction: 0x1 at 0x100000 raw=0x00000001\");");
  inst = fixture::decodeWord(0x100000, 0x04040000);  // REGIMM rt 4
  EXPECT_EQ(gen.translateInstruction(inst),
            "throw std::runtime_error(\"Unhandled REGIMM instruction: 0x4 at 0x100000 raw=0x04040000\");");
}

// ---- statements run on given registers -------------------------------------

// What a case sets before the statement and reads after it: "rN" the low
// 64 bits of a register, "uN" its upper 64 bits, "hi", "lo", "sa", and the
// runtime's counters "exceptions" and "traps".
struct Probe {
  std::string what;
  uint64_t value;
};
struct RunCase {
  std::string source;
  std::vector<Probe> before;
  std::vector<Probe> after;
};

constexpr uint64_t kUpperMarker = 0x5555AAAA5555AAAAull;

std::string sourceRoot() { return VD_SOURCE_DIR; }

// The runtime sources a program built from generated code links with.
std::string runtimeSources() {
  namespace fs = std::filesystem;
  std::string list;
  for (const char* name : {"ps2_runtime.cpp", "ps2_handlers.cpp", "guest_program.cpp"}) {
    const fs::path path = fs::path(sourceRoot()) / "tests/recompiler/runtime" / name;
    if (fs::exists(path)) list += " " + path.string();
  }
  return list;
}

// Builds source with the test runtime under the undefined-behaviour
// sanitizer (any undefined operation stops the program) and runs it.
std::string buildAndRun(const std::string& source, int* status) {
  const auto dir = fixture::workDir("run");
  fixture::writeFile(dir / "main.cpp", source);
  std::string log;
  const std::string exe = (dir / "main").string();
  const std::string build = "g++ -std=c++20 -O1 -msse4.1 -fsanitize=undefined -fno-sanitize-recover=all" +
                            fixture::runtimeIncludeFlags() + " -o " + exe + " " + (dir / "main.cpp").string() +
                            runtimeSources();
  if (fixture::run(build, &log) != 0) {
    ADD_FAILURE() << "build failed:\n" << log;
    *status = -1;
    return {};
  }
  *status = fixture::run(exe, &log);
  return log;
}

std::string fieldRef(const std::string& what) {
  if (what == "hi" || what == "lo") return "c." + what;
  if (what == "sa") return "c.sa";
  if (what == "exceptions") return "rt.exceptionsSignalled";
  if (what == "traps") return "rt.traps";
  const int reg = std::stoi(what.substr(1));
  return fmt::format("c.gpr[{}].u64[{}]", reg, what[0] == 'u' ? 1 : 0);
}

TEST(IntegerEmitterRun, R5900ArithmeticTrapsAndShiftAmount) {
  const uint64_t m1 = ~0ull;
  const RunCase cases[] = {
      // DIV by zero: LO is -1 for a non-negative dividend, +1 for a negative one; HI the dividend
      {"div $0, $4, $5", {{"r4", 7}, {"r5", 0}}, {{"lo", m1}, {"hi", 7}}},
      {"div $0, $4, $5", {{"r4", uint64_t(-7)}, {"r5", 0}}, {{"lo", 1}, {"hi", uint64_t(-7)}}},
      {"div $0, $4, $5", {{"r4", 0xFFFFFFFF80000000ull}, {"r5", m1}}, {{"lo", 0xFFFFFFFF80000000ull}, {"hi", 0}}},
      {"div $0, $4, $5", {{"r4", uint64_t(-7)}, {"r5", 2}}, {{"lo", uint64_t(-3)}, {"hi", m1}}},
      {"divu $0, $4, $5", {{"r4", 0x80000000u}, {"r5", 0}}, {{"lo", m1}, {"hi", 0xFFFFFFFF80000000ull}}},
      {"divu $0, $4, $5", {{"r4", 0xFFFFFFFFu}, {"r5", 2}}, {{"lo", 0x7FFFFFFF}, {"hi", 1}}},
      // three-operand multiply: rd takes LO, sign-extended; its upper lane stays
      {"mult $2, $4, $5",
       {{"r4", uint64_t(-3)}, {"r5", 5}, {"u2", kUpperMarker}},
       {{"r2", uint64_t(-15)}, {"u2", kUpperMarker}, {"lo", uint64_t(-15)}, {"hi", m1}}},
      {"multu $2, $4, $5",
       {{"r4", 0xFFFFFFFFu}, {"r5", 0xFFFFFFFFu}},
       {{"r2", 1}, {"lo", 1}, {"hi", 0xFFFFFFFFFFFFFFFEull}}},
      {"mult $4, $5", {{"r4", 0x10000}, {"r5", 0x10000}}, {{"lo", 0}, {"hi", 1}, {"r0", 0}}},
      // overflow: the exception is signalled and the destination keeps its value
      {"add $2, $4, $5", {{"r4", 0x7FFFFFFF}, {"r5", 1}, {"r2", 0x1234}}, {{"exceptions", 1}, {"r2", 0x1234}}},
      {"add $2, $4, $5", {{"r4", 0x7FFFFFFE}, {"r5", 1}}, {{"exceptions", 0}, {"r2", 0x7FFFFFFF}}},
      {"addi $2, $4, -1", {{"r4", 0xFFFFFFFF80000000ull}, {"r2", 0x1234}}, {{"exceptions", 1}, {"r2", 0x1234}}},
      {"sub $2, $4, $5", {{"r4", 0xFFFFFFFF80000000ull}, {"r5", 1}, {"r2", 9}}, {{"exceptions", 1}, {"r2", 9}}},
      {"dadd $2, $4, $5", {{"r4", 0x7FFFFFFFFFFFFFFFull}, {"r5", 1}, {"r2", 9}}, {{"exceptions", 1}, {"r2", 9}}},
      {"dadd $2, $4, $5", {{"r4", 0x8000000000000000ull}, {"r5", m1}, {"r2", 9}}, {{"exceptions", 1}, {"r2", 9}}},
      {"dadd $2, $4, $5", {{"r4", m1}, {"r5", 1}, {"r2", 9}}, {{"exceptions", 0}, {"r2", 0}}},
      {"dsub $2, $4, $5", {{"r4", 0x8000000000000000ull}, {"r5", 1}, {"r2", 9}}, {{"exceptions", 1}, {"r2", 9}}},
      {"dsub $2, $4, $5", {{"r4", 0x7FFFFFFFFFFFFFFFull}, {"r5", m1}, {"r2", 9}}, {{"exceptions", 1}, {"r2", 9}}},
      {"dsub $2, $4, $5", {{"r4", 5}, {"r5", 7}}, {{"exceptions", 0}, {"r2", uint64_t(-2)}}},
      {"daddi $2, $4, 1", {{"r4", 0x7FFFFFFFFFFFFFFFull}, {"r2", 9}}, {{"exceptions", 1}, {"r2", 9}}},
      {"daddi $2, $4, -1", {{"r4", 0x8000000000000000ull}, {"r2", 9}}, {{"exceptions", 1}, {"r2", 9}}},
      {"daddi $2, $4, 1", {{"r4", 0x7FFFFFFF}}, {{"exceptions", 0}, {"r2", 0x80000000}}},
      {"daddiu $2, $4, 1", {{"r4", 0x7FFFFFFFFFFFFFFFull}}, {{"exceptions", 0}, {"r2", 0x8000000000000000ull}}},
      // traps, signed and unsigned
      {"teq $4, $5", {{"r4", 3}, {"r5", 3}}, {{"traps", 1}}},
      {"tne $4, $5", {{"r4", 3}, {"r5", 3}}, {{"traps", 0}}},
      {"tge $4, $5", {{"r4", m1}, {"r5", 1}}, {{"traps", 0}}},
      {"tgeu $4, $5", {{"r4", m1}, {"r5", 1}}, {{"traps", 1}}},
      {"tlt $4, $5", {{"r4", m1}, {"r5", 1}}, {{"traps", 1}}},
      {"tltu $4, $5", {{"r4", m1}, {"r5", 1}}, {{"traps", 0}}},
      {"teqi $4, -1", {{"r4", m1}}, {{"traps", 1}}},
      {"tnei $4, -1", {{"r4", m1}}, {{"traps", 0}}},
      {"tgei $4, 0", {{"r4", m1}}, {{"traps", 0}}},
      {"tgeiu $4, 0", {{"r4", m1}}, {{"traps", 1}}},
      {"tlti $4, 0", {{"r4", m1}}, {{"traps", 1}}},
      {"tltiu $4, -1", {{"r4", 5}}, {{"traps", 1}}},
      // the shift-amount register
      {"mtsa $4", {{"r4", 0x1FF}}, {{"sa", 0x7F}}},
      {"mfsa $2", {{"sa", 0x48}, {"u2", kUpperMarker}}, {{"r2", 0x48}, {"u2", kUpperMarker}}},
      {"mtsab $4, 3", {{"r4", 5}}, {{"sa", 48}}},
      {"mtsah $4, 1", {{"r4", 2}}, {{"sa", 48}}},
      // 32-bit results are sign-extended and keep the upper lane; register 0 stays zero
      {"lui $2, 0x8000", {{"u2", kUpperMarker}}, {{"r2", 0xFFFFFFFF80000000ull}, {"u2", kUpperMarker}}},
      {"sll $2, $4, 31", {{"r4", 1}}, {{"r2", 0xFFFFFFFF80000000ull}}},
      {"or $0, $4, $5", {{"r4", 1}, {"r5", 2}}, {{"r0", 0}}},
      {"dsll32 $2, $4, 31", {{"r4", 1}, {"u2", kUpperMarker}}, {{"r2", 0x8000000000000000ull}, {"u2", kUpperMarker}}},
  };
  std::string program = "#include \"ps2_runtime_macros.h\"\n#include <cstdio>\n";
  std::string body;
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const RunCase& c = cases[i];
    CodeGenerator gen({}, nullptr);
    program += fmt::format(
        "static void case{}(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {{\n"
        "    (void)rdram; (void)ctx; (void)runtime;\n    {}\n}}\n",
        i, gen.translateInstruction(one(c.source)));
    body += "    {\n        PS2Runtime& rt = *new PS2Runtime;\n        R5900Context c;\n";
    body += fmt::format("        for (int r = 0; r < 32; ++r) c.gpr[r].u64[1] = r ? 0x{:X}ull : 0;\n", kUpperMarker);
    for (const Probe& p : c.before) body += fmt::format("        {} = 0x{:X}ull;\n", fieldRef(p.what), p.value);
    body += fmt::format("        case{}(rt.rdram(), &c, &rt);\n", i);
    for (const Probe& p : c.after) {
      body +=
          fmt::format("        std::printf(\"{} {} %llx\\n\", (unsigned long long){});\n", i, p.what, fieldRef(p.what));
      expected.push_back(fmt::format("{} {} {:x}", i, p.what, p.value));
    }
    body += "        delete &rt;\n    }\n";
  }
  program += "int main() {\n" + body + "    return 0;\n}\n";
  int status = 0;
  const std::string output = buildAndRun(program, &status);
  ASSERT_EQ(status, 0) << output;
  std::istringstream lines(output);
  std::size_t n = 0;
  for (std::string line; std::getline(lines, line); ++n) {
    ASSERT_LT(n, expected.size()) << line;
    const std::size_t index = std::stoul(line.substr(0, line.find(' ')));
    EXPECT_EQ(line, expected[n]) << cases[index].source;
  }
  EXPECT_EQ(n, expected.size());
}

Function functionFor(const std::vector<Instruction>& insts, const std::string& name) {
  Function f;
  f.name = name;
  f.start = kBase;
  f.end = insts.back().address + 4;
  f.isDozoviiled = true;
  return f;
}

TEST(IntegerEmitterRun, GifKickReachesTheRuntimeWithTheStoredValues) {
  // The first two values are known at generation time, the last two are
  // registers: the third is changed between its store and the kick.
  const auto insts = fixture::assemble(R"(
        lui   $8, 0x1001
        ori   $4, $0, 0x1
        sw    $4, -0x1fe0($8)
        sw    $0, -0x1ff0($8)
        sw    $6, -0x5fd0($8)
        addiu $6, $6, 1
        sw    $7, -0x6000($8)
)",
                                       kBase);
  CodeGenerator gen({}, nullptr);
  gen.setFunctionNames({{kBase, "kick_0x100000"}});
  const std::string function = gen.generateFunction(functionFor(insts, "kick"), insts, false);
  ASSERT_NE(function.find("kickGifDmaChainFromMMIO"), std::string::npos) << function;
  const std::string program = "#include \"ps2_runtime_macros.h\"\n#include <cstdio>\n" + function + R"(
int main() {
    static PS2Runtime rt;
    R5900Context c;
    c.gpr[6].u64[0] = 0x00123450;
    c.gpr[7].u64[0] = 0x185;
    kick_0x100000(rt.rdram(), &c, &rt);
    for (const auto& k : rt.gifKicks) std::printf("%x %x %x %x\n", k.pcr, k.stat, k.tadr, k.chcr);
    std::printf("chcr %x r6 %llx\n", rt.Load32(rt.rdram(), &c, 0x1000A000u), (unsigned long long)c.gpr[6].u64[0]);
    return 0;
}
)";
  int status = 0;
  const std::string output = buildAndRun(program, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(output, "1 0 123450 185\nchcr 185 r6 123451\n");
}

}  // namespace
