// Emitted COP0, FPU and MMI statements run against the test runtime on given
// registers. The expected values are worked out by hand from the R5900's
// documented behaviour (single precision rounded toward zero, no infinities
// or NaNs, the HI/LO and 128-bit lane rules of the multimedia instructions),
// not from the statements themselves.
//
// All cases of one group go into one program: each case is a function whose
// body is the emitted statement, called on a fresh context after its setup;
// the program prints every mismatch and exits non-zero when there is one.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "codegen/code_generator.h"
#include "guest_fixture.h"

namespace {

// Each case decodes its word at this one guest address. No setup or check refers to it: even the
// ERET cases, which do check c->pc, expect a value loaded from cop0_epc or cop0_errorepc.
constexpr uint32_t kAddress = 0x100000;

// One row of a group's table. The setup and checks are not compiled with this test: runCases
// pastes them as text into the program it generates. A typo in either therefore shows up only when
// the test runs, as a "compiling failed" result that takes the whole group with it. The struct
// holds bare pointers, which is enough because the tables fill them with string literals that live
// as long as the program.
struct RunCase {
  // Pasted between double quotes in the generated main, so it must not contain a double quote or
  // an unescaped backslash. A percent sign would do no harm, because the program prints the name
  // through %s and not as a format.
  const char* name;
  // The encoded instruction, made by one of the helpers below. Its register fields and the
  // registers named in setup and checks have to agree: a case that writes f7 and f3 and reads f9
  // works only because fpuS encodes exactly those numbers.
  uint32_t word;
  // C++ statements on the context `c` before and after the statement runs.
  // setW/setH/setF write registers (lane 0 first), W/H/D/F read them,
  // CHECK(actual, expected) compares as 64-bit values.
  const char* setup;
  // Only what is named here is compared, so a side effect has to be asked for, as MADD1 does when
  // it checks that lo stays 0. Where the expected result is 0, setup may first put something else
  // in the target: the CFC1 FCR0 case loads GPR 3 with 77, so the 0 found afterwards proves that
  // the statement wrote the register.
  const char* checks;
};

// Register fields used by every case: MMI rs 4, rt 5, rd 6; FPU ft 3, fs 7,
// fd 9 (ft also names GPR 3 for the moves); COP0 rt 5.
constexpr uint32_t mmi(uint32_t function, uint32_t sa = 0, uint32_t rd = 6) {
  // The fields are joined without masking, so function must stay below 64 and sa and rd below 32,
  // or they spill into their neighbours. For functions 8, 9, 40 and 41 the sa field selects the
  // operation: mmi(9, 0) is PMADDW and mmi(9, 4) is PMSUBW. For 48 and 49 it selects the PMFHL or
  // PMTHL variant, and for the immediate shifts it is the shift amount. As an example, mmi(9, 16)
  // for PMADDH gives 0x70853409. An rd of 0 serves the case in which $zero must stay zero.
  return (28u << 26) | (4u << 21) | (5u << 16) | (rd << 11) | (sa << 6) | function;
}
// Single-precision operations, that is COP1 with format 16. SQRT.S takes its operand from ft, so
// its cases set f3 and not f7, while RSQRT.S divides fs by the root of ft and needs both.
constexpr uint32_t fpuS(uint32_t function) {
  // ADD.S is fpuS(0) = 0x46033A40, which reads f7 and f3 and writes f9. The fields are filled the
  // same way for operations that do not use all of them: ABS.S still carries ft 3, and the
  // compares still carry 9 in the fd position although their result goes to FCR31.
  return (17u << 26) | (16u << 21) | (3u << 16) | (7u << 11) | (9u << 6) | function;
}
// The general COP1 form, for words whose format or fs differs from fpuS. Format 20 with function
// 32 is CVT.S.W. Formats 0, 2, 4 and 6 are MFC1, CFC1, MTC1 and CTC1. For CFC1 and CTC1 the fs
// number names a control register, which is why those cases pass 31 or 0 instead of 7.
constexpr uint32_t cop1(uint32_t format, uint32_t fs, uint32_t function = 0) {
  // The 9 in the fd position is there for the moves too: MTC1 is cop1(4, 7) = 0x44833A40, whose
  // low bits 0x240 name no operand of the move. MTC1 and CTC1 read GPR 3 and MFC1 and CFC1 write
  // it, so the setup and checks of those cases use c->gpr[3] or register 3.
  return (17u << 26) | (format << 21) | (3u << 16) | (fs << 11) | (9u << 6) | function;
}
// For the moves, rs gives the direction, 0 for MFC0 and 4 for MTC0, and rd is the number of the
// COP0 register, such as 14 for EPC or 6 for WIRED. With rs 16 the operation is chosen by function
// instead: 2 is TLBWI, 24 ERET, 56 EI and 57 DI.
constexpr uint32_t cop0(uint32_t rs, uint32_t rd, uint32_t function = 0) {
  // MTC0 to WIRED is cop0(4, 6) = 0x40853000. The rt field holds 5 in the rs 16 group as well,
  // where it is no operand: ERET comes out as 0x42050018.
  return (16u << 26) | (rs << 21) | (5u << 16) | (rd << 11) | function;
}

// Head of every generated program. It defines the PS2Runtime members itself, because nothing else
// is linked in: a statement calling another out-of-line member needs a definition here, or linking
// fails. CHECK widens both sides to 64 bits, so a negative value expected in a 32-bit read needs
// the cast: (uint32_t)-5 matches W's 0xFFFFFFFB, while plain -5 would become 0xFFFFFFFFFFFFFFFB. A
// setH list shorter than eight leaves the remaining halfwords untouched. The text must not contain
// a closing parenthesis directly followed by a double quote, which would end the raw string.
const char* const kPrelude = R"(#include "ps2_runtime_macros.h"
#include "ps2_runtime.h"
#include <cstdio>
#include <initializer_list>

// The runtime operations these statements call, as a recording double.
static int tlbCalls[4];
PS2Runtime::PS2Runtime() {}
void PS2Runtime::handleTLBR(uint8_t*, R5900Context*) { ++tlbCalls[0]; }
void PS2Runtime::handleTLBWI(uint8_t*, R5900Context*) { ++tlbCalls[1]; }
void PS2Runtime::handleTLBWR(uint8_t*, R5900Context*) { ++tlbCalls[2]; }
void PS2Runtime::handleTLBP(uint8_t*, R5900Context*) { ++tlbCalls[3]; }
void PS2Runtime::clearLLBit(R5900Context* ctx) { ctx->llbit = 0; }

static int failures = 0;
static const char* caseName = "";
static void check(const char* what, uint64_t actual, uint64_t expected) {
    if (actual == expected) return;
    std::printf("FAIL %s: %s = 0x%llx, expected 0x%llx\n", caseName, what, (unsigned long long)actual,
                (unsigned long long)expected);
    ++failures;
}
#define CHECK(actual, expected) check(#actual, (uint64_t)(actual), (uint64_t)(expected))
static void setW(R5900Context* c, int r, uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) {
    c->gpr[r].u32[0] = w0; c->gpr[r].u32[1] = w1; c->gpr[r].u32[2] = w2; c->gpr[r].u32[3] = w3;
}
static void setH(R5900Context* c, int r, std::initializer_list<int> h) {
    int i = 0;
    for (int v : h) { uint16_t x = (uint16_t)v; std::memcpy((char*)&c->gpr[r] + 2 * i++, &x, 2); }
}
static uint32_t W(R5900Context* c, int r, int i) { return c->gpr[r].u32[i]; }
static uint64_t D(R5900Context* c, int r, int i) { return c->gpr[r].u64[i]; }
static uint16_t H(R5900Context* c, int r, int i) { uint16_t v; std::memcpy(&v, (char*)&c->gpr[r] + 2 * i, 2); return v; }
static void setF(R5900Context* c, int r, uint32_t bits) { std::memcpy(&c->f[r], &bits, 4); }
static uint32_t F(R5900Context* c, int r) { uint32_t b; std::memcpy(&b, &c->f[r], 4); return b; }
static uint32_t ACC(R5900Context* c) { uint32_t b; std::memcpy(&b, &c->f_acc, 4); return b; }
)";

// Builds, compiles and runs the program of one group; gives the failures it
// printed (empty when every case held).
std::string runCases(const std::vector<RunCase>& cases, const std::string& compiler) {
  // One generator serves the whole group. It is asked for single statements only, through
  // translateInstruction, so the function around each statement and the parameter names it relies
  // on have to come from the code below.
  CodeGenerator gen({}, nullptr);
  // The program is built in two buffers that grow together in the loop: source collects the
  // prelude and then the case functions, main collects the code that calls them. Since main is
  // appended at the end, each case function is defined before its call and no declarations are
  // needed.
  std::string source = kPrelude;
  // The runtime object is shared by the cases of a group and is not reset between them, unlike the
  // context. Being static, it is zeroed before the empty constructor from the prelude runs, and it
  // takes no stack space however large the class is.
  std::string main = "int main() {\n    static PS2Runtime runtime;\n";
  // The index is what ties a case function to its call, as case_0, case_1 and so on. The names
  // could not serve as identifiers, since they contain text such as "DIV.S 1/0", and two rows may
  // share a name without clashing.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& rc = cases[i];
    // The parameters are called rdram, ctx and runtime because the emitted statement refers to
    // them by those names. Having a function of its own also means that a return inside the
    // statement ends only that function, and main still goes on to the checks. The doubled braces
    // come out as single ones, while braces inside the translated statement are left alone because
    // it is passed as an argument and not as part of the format.
    source +=
        fmt::format("static void case_{}(uint8_t* rdram, R5900Context* ctx, PS2Runtime *runtime) {{\n    {}\n}}\n", i,
                    gen.translateInstruction(fixture::decodeWord(kAddress, rc.word)));
    // Each case becomes a block with its own s and c, so the names do not collide. The order
    // matters: the name is set first so that a mismatch is reported under the right case, then the
    // context is reset, then come setup, the call and the checks. The guest memory pointer is
    // null, so a case whose statement loads or stores through rdram cannot run here. Braces in the
    // setup, as in setH(c, 5, {1, -1, 4}), survive because it is an argument of the format.
    main += fmt::format(
        "    {{ caseName = \"{}\"; static R5900Context s; s = R5900Context(); R5900Context* c = &s;\n"
        "      {}\n      case_{}(nullptr, c, &runtime);\n      {}\n    }}\n",
        rc.name, rc.setup, i, rc.checks);
  }
  // This text is appended as it stands and not formatted, hence the single closing brace. The
  // program returns failures != 0 and not the count, because an exit status is commonly cut to
  // eight bits and 256 failures would then look like 0. A run without mismatches prints "0
  // failures" and exits with 0.
  main += "    std::printf(\"%d failures\\n\", failures);\n    return failures != 0;\n}\n";
  // This has to come after the loop and after the closing lines of main, when the case functions
  // are complete.
  source += main;

  // The three groups use the same file names, cases.cpp and cases, so only the directory can keep
  // two programs apart. The compiler is part of the request for it, which lets the programs of
  // different compilers be told apart.
  const auto dir = fixture::workDir(compiler);
  fixture::writeFile(dir / "cases.cpp", source);
  std::string log;
  const std::string exe = (dir / "cases").string();
  // One command compiles and links, so a single statement that does not compile, or calls
  // something the prelude lacks, fails the group, and the compiler's own messages are returned as
  // the reason. The -msse4.1 flag enables the SSE4.1 intrinsics and ties the test to x86 hosts.
  // The -w flag keeps warnings out of the log. A flag such as -ffast-math must not be added: it
  // lets the compiler rearrange floating-point work, and the FPU cases check results to the last
  // bit.
  if (fixture::run(compiler + " -std=c++20 -O1 -msse4.1 -w" + fixture::runtimeIncludeFlags() + " " +
                       (dir / "cases.cpp").string() + " -o " + exe,
                   &log) != 0)
    return "compiling failed:\n" + log;
  // A mismatch gives status 1. A program that crashes part way also ends with a non-zero status,
  // so it is reported as a failure even if no FAIL line was printed before.
  const int status = fixture::run(exe, &log);
  // Both tests are needed. The text alone would accept "10 failures", which contains "0 failures",
  // but that run exits with 1. The status alone would accept a program that ended with 0 before
  // reaching the last line of main. The "no output" text stands in for an empty log because the
  // caller reads an empty string as success, so a silent crash would otherwise pass.
  if (status != 0 || log.find("0 failures") == std::string::npos) return log.empty() ? "no output" : log;
  return {};
}

// Runs the whole table once per compiler, building a separate program each time, since the emitted
// statements have to give the same results under each of them. If the fixture lists no compilers,
// the loop does nothing and the test passes.
void expectAllHold(const std::vector<RunCase>& cases) {
  // Comparing with an empty string makes gtest print the returned text, so the FAIL lines or the
  // compiler messages appear in the test's output, with the compiler's name after them. EXPECT,
  // unlike ASSERT, lets the remaining compilers run after one has failed.
  for (const auto& compiler : fixture::compilers()) EXPECT_EQ(runCases(cases, compiler), "") << compiler;
}

// ---- FPU -------------------------------------------------------------------

const std::vector<RunCase> kFpuCases = {
    // Rounding is toward zero: where round-to-nearest goes up, the R5900
    // result is one unit below.
    {"ADD.S 1 + 1.5*2^-24 rounds down", fpuS(0), "setF(c, 7, 0x3F800000); setF(c, 3, 0x33C00000);",
     "CHECK(F(c, 9), 0x3F800000);"},
    {"SUB.S 1 - 2^-30 rounds toward zero", fpuS(1), "setF(c, 7, 0x3F800000); setF(c, 3, 0x30800000);",
     "CHECK(F(c, 9), 0x3F7FFFFF);"},
    {"ADD.S exact", fpuS(0), "setF(c, 7, 0x3FC00000); setF(c, 3, 0x40100000);", "CHECK(F(c, 9), 0x40700000);"},
    {"MUL.S truncates", fpuS(2), "setF(c, 7, 0x3FAAAAAB); setF(c, 3, 0x3FAAAAAB);", "CHECK(F(c, 9), 0x3FE38E39);"},
    {"MUL.S overflow saturates", fpuS(2), "setF(c, 7, 0x7F000000); setF(c, 3, 0xC0000000);",
     "CHECK(F(c, 9), 0xFF7FFFFF);"},
    {"MUL.S underflow gives zero", fpuS(2), "setF(c, 7, 0x00800000); setF(c, 3, 0x3F000000);",
     "CHECK(F(c, 9), 0x00000000);"},
    {"ADD.S denormal operand counts as zero", fpuS(0), "setF(c, 7, 0x00000001); setF(c, 3, 0x00000000);",
     "CHECK(F(c, 9), 0x00000000);"},
    {"DIV.S 1/3", fpuS(3), "setF(c, 7, 0x3F800000); setF(c, 3, 0x40400000);",
     "CHECK(F(c, 9), 0x3EAAAAAA); CHECK(c->fcr31, 0);"},
    {"DIV.S -1/3", fpuS(3), "setF(c, 7, 0xBF800000); setF(c, 3, 0x40400000);", "CHECK(F(c, 9), 0xBEAAAAAA);"},
    // Division by zero: D (bit 16) and sticky SD (bit 5), the largest
    // magnitude with the quotient's sign; other FCR31 bits stay.
    {"DIV.S 1/0", fpuS(3), "setF(c, 7, 0x3F800000); setF(c, 3, 0x00000000); c->fcr31 = 0x800000;",
     "CHECK(F(c, 9), 0x7F7FFFFF); CHECK(c->fcr31, 0x810020);"},
    {"DIV.S -1/+0", fpuS(3), "setF(c, 7, 0xBF800000); setF(c, 3, 0x00000000);",
     "CHECK(F(c, 9), 0xFF7FFFFF); CHECK(c->fcr31, 0x10020);"},
    {"DIV.S 1/-0", fpuS(3), "setF(c, 7, 0x3F800000); setF(c, 3, 0x80000000);",
     "CHECK(F(c, 9), 0xFF7FFFFF); CHECK(c->fcr31, 0x10020);"},
    // 0/0 is an invalid operation: I (bit 17) and sticky SI (bit 6).
    {"DIV.S 0/0", fpuS(3), "setF(c, 7, 0x00000000); setF(c, 3, 0x00000000);",
     "CHECK(F(c, 9), 0x7F7FFFFF); CHECK(c->fcr31, 0x20040);"},
    {"SQRT.S 4", fpuS(4), "setF(c, 3, 0x40800000);", "CHECK(F(c, 9), 0x40000000);"},
    {"SQRT.S 5 truncates", fpuS(4), "setF(c, 3, 0x40A00000);", "CHECK(F(c, 9), 0x400F1BBC);"},
    {"SQRT.S of -5 takes the magnitude", fpuS(4), "setF(c, 3, 0xC0A00000);", "CHECK(F(c, 9), 0x400F1BBC);"},
    {"RSQRT.S 3/sqrt(9)", fpuS(22), "setF(c, 7, 0x40400000); setF(c, 3, 0x41100000);", "CHECK(F(c, 9), 0x3F800000);"},
    {"ABS.S", fpuS(5), "setF(c, 7, 0xBFC00000);", "CHECK(F(c, 9), 0x3FC00000);"},
    {"NEG.S", fpuS(7), "setF(c, 7, 0x3FC00000);", "CHECK(F(c, 9), 0xBFC00000);"},
    // FPU registers also carry integers: MOV.S keeps every bit.
    {"MOV.S keeps an integer's bits", fpuS(6), "setF(c, 7, 0x00000005);", "CHECK(F(c, 9), 0x00000005);"},
    {"ADDA.S", fpuS(24), "setF(c, 7, 0x3F800000); setF(c, 3, 0x40000000);", "CHECK(ACC(c), 0x40400000);"},
    {"SUBA.S", fpuS(25), "setF(c, 7, 0x3F800000); setF(c, 3, 0x40000000);", "CHECK(ACC(c), 0xBF800000);"},
    {"MULA.S", fpuS(26), "setF(c, 7, 0x3FC00000); setF(c, 3, 0x40000000);", "CHECK(ACC(c), 0x40400000);"},
    {"MADD.S rounds product and sum toward zero", fpuS(28),
     "c->f_acc = 1.0f; setF(c, 7, 0x3FAAAAAB); setF(c, 3, 0x3FAAAAAB);", "CHECK(F(c, 9), 0x4031C71C);"},
    {"MSUB.S", fpuS(29), "c->f_acc = 4.0f; setF(c, 7, 0x3FC00000); setF(c, 3, 0x40000000);",
     "CHECK(F(c, 9), 0x3F800000);"},
    {"MADDA.S", fpuS(30), "c->f_acc = 1.0f; setF(c, 7, 0x3FC00000); setF(c, 3, 0x40000000);",
     "CHECK(ACC(c), 0x40800000);"},
    {"MSUBA.S", fpuS(31), "c->f_acc = 1.0f; setF(c, 7, 0x3FC00000); setF(c, 3, 0x40000000);",
     "CHECK(ACC(c), 0xC0000000);"},
    {"MAX.S", fpuS(40), "setF(c, 7, 0xBF800000); setF(c, 3, 0x40000000);", "CHECK(F(c, 9), 0x40000000);"},
    {"MAX.S of negatives", fpuS(40), "setF(c, 7, 0xC0400000); setF(c, 3, 0xC0000000);", "CHECK(F(c, 9), 0xC0000000);"},
    {"MIN.S", fpuS(41), "setF(c, 7, 0xBF800000); setF(c, 3, 0x40000000);", "CHECK(F(c, 9), 0xBF800000);"},
    // CVT.W.S truncates and saturates at +-2^31.
    {"CVT.W.S 2.5", fpuS(36), "setF(c, 7, 0x40200000);", "CHECK(F(c, 9), 2);"},
    {"CVT.W.S -2.5", fpuS(36), "setF(c, 7, 0xC0200000);", "CHECK(F(c, 9), 0xFFFFFFFE);"},
    {"CVT.W.S just below 2^31", fpuS(36), "setF(c, 7, 0x4EFFFFFF);", "CHECK(F(c, 9), 0x7FFFFF80);"},
    {"CVT.W.S 2^31", fpuS(36), "setF(c, 7, 0x4F000000);", "CHECK(F(c, 9), 0x7FFFFFFF);"},
    {"CVT.W.S -2^31", fpuS(36), "setF(c, 7, 0xCF000000);", "CHECK(F(c, 9), 0x80000000);"},
    {"CVT.W.S exponent 255", fpuS(36), "setF(c, 7, 0x7F800000);", "CHECK(F(c, 9), 0x7FFFFFFF);"},
    {"CVT.W.S negative exponent 255", fpuS(36), "setF(c, 7, 0xFFC00000);", "CHECK(F(c, 9), 0x80000000);"},
    {"CVT.S.W rounds toward zero", cop1(20, 7, 32), "setF(c, 7, 16777219);", "CHECK(F(c, 9), 0x4B800001);"},
    {"CVT.S.W negative", cop1(20, 7, 32), "setF(c, 7, (uint32_t)-16777219);", "CHECK(F(c, 9), 0xCB800001);"},
    {"CVT.S.W largest", cop1(20, 7, 32), "setF(c, 7, 0x7FFFFFFF);", "CHECK(F(c, 9), 0x4EFFFFFF);"},
    // Compares set or clear C (bit 23) and keep the other bits.
    {"C.EQ.S equal", fpuS(50), "setF(c, 7, 0x3F800000); setF(c, 3, 0x3F800000); c->fcr31 = 0x10020;",
     "CHECK(c->fcr31, 0x810020);"},
    {"C.EQ.S unequal", fpuS(50), "setF(c, 7, 0x3F800000); setF(c, 3, 0x40000000); c->fcr31 = 0x810020;",
     "CHECK(c->fcr31, 0x10020);"},
    {"C.EQ.S +0 and -0", fpuS(50), "setF(c, 7, 0x00000000); setF(c, 3, 0x80000000);", "CHECK(c->fcr31, 0x800000);"},
    {"C.LT.S less", fpuS(52), "setF(c, 7, 0xBF800000); setF(c, 3, 0x3F800000);", "CHECK(c->fcr31, 0x800000);"},
    {"C.LT.S equal", fpuS(52), "setF(c, 7, 0x3F800000); setF(c, 3, 0x3F800000); c->fcr31 = 0x800000;",
     "CHECK(c->fcr31, 0);"},
    {"C.LE.S equal", fpuS(54), "setF(c, 7, 0x3F800000); setF(c, 3, 0x3F800000);", "CHECK(c->fcr31, 0x800000);"},
    {"C.LE.S greater", fpuS(54), "setF(c, 7, 0x40000000); setF(c, 3, 0x3F800000); c->fcr31 = 0x800000;",
     "CHECK(c->fcr31, 0);"},
    {"C.F.S clears C", fpuS(48), "c->fcr31 = 0x810020;", "CHECK(c->fcr31, 0x10020);"},
    // Moves between the units and FCR access.
    {"MTC1 takes the low word", cop1(4, 7), "c->gpr[3].u64[0] = 0xFFFFFFFFC0490FDBull;", "CHECK(F(c, 7), 0xC0490FDB);"},
    {"MFC1", cop1(0, 7), "setF(c, 7, 0x3F800000);", "CHECK(W(c, 3, 0), 0x3F800000);"},
    {"CFC1 FCR31", cop1(2, 31), "c->fcr31 = 0x810020;", "CHECK(W(c, 3, 0), 0x810020);"},
    {"CFC1 FCR0", cop1(2, 0), "c->gpr[3].u64[0] = 77;", "CHECK(D(c, 3, 0), 0);"},
    {"CTC1 writes the defined bits only", cop1(6, 31), "c->gpr[3].u64[0] = 0xFFFFFFFF;",
     "CHECK(c->fcr31, 0x0183FFFF);"},
};

// Operands are chosen so that the rounding mode shows. In "MUL.S truncates" the exact significand
// is 14913081.78: toward zero gives 14913081, or 0x3FE38E39, while round-to-nearest would give
// 0x3FE38E3A. MADD.S then adds 1 to that truncated product, 23301689 in the same units; halving it
// to fit 24 bits leaves 11650844.5, cut to 0x4031C71C. CVT.S.W of 16777219 likewise halves to
// 8388609.5 and must give 0x4B800001. Cases that compare FCR31 without setting it rely on a fresh
// context starting with it at 0.
TEST(EmittedStatementRun, Fpu) { expectAllHold(kFpuCases); }

// ---- MMI -------------------------------------------------------------------

const std::vector<RunCase> kMmiCases = {
    // PMADDW/PMSUBW: HI.w:LO.w of each pipeline (words 0 and 2) is one
    // 64-bit accumulator; LO and HI get its halves sign-extended, rd all of it.
    {"PMADDW -1*1 from 0:0", mmi(9, 0), "setW(c, 4, 0xFFFFFFFF, 0, 3, 0); setW(c, 5, 1, 0, 5, 0);",
     "CHECK(c->lo, 0xFFFFFFFFFFFFFFFFull); CHECK(c->hi, 0xFFFFFFFFFFFFFFFFull); CHECK(c->lo1, 15); CHECK(c->hi1, 0);"
     "CHECK(D(c, 6, 0), 0xFFFFFFFFFFFFFFFFull); CHECK(D(c, 6, 1), 15);"},
    {"PMADDW carries from LO into HI", mmi(9, 0),
     "c->lo = 0xFFFFFFFF; c->hi = 0; c->lo1 = 0xFFFFFFFF; c->hi1 = 0x7FFFFFFF;"
     "setW(c, 4, 1, 0, 2, 0); setW(c, 5, 1, 0, 3, 0);",
     "CHECK(c->lo, 0); CHECK(c->hi, 1); CHECK(c->lo1, 5); CHECK(c->hi1, 0xFFFFFFFF80000000ull);"
     "CHECK(D(c, 6, 0), 0x100000000ull); CHECK(D(c, 6, 1), 0x8000000000000005ull);"},
    {"PMSUBW borrows from HI", mmi(9, 4),
     "c->lo = 0; c->hi = 1; setW(c, 4, 1, 0, 0xFFFFFFFF, 0); setW(c, 5, 1, 0, 1, 0);",
     "CHECK(c->lo, 0xFFFFFFFFFFFFFFFFull); CHECK(c->hi, 0); CHECK(c->lo1, 1); CHECK(c->hi1, 0);"
     "CHECK(D(c, 6, 0), 0xFFFFFFFFull); CHECK(D(c, 6, 1), 1);"},
    {"PMADDUW", mmi(41, 0), "c->lo = 0xFFFFFFFF; setW(c, 4, 0xFFFFFFFF, 0, 0, 0); setW(c, 5, 2, 0, 0, 0);",
     "CHECK(c->lo, 0xFFFFFFFFFFFFFFFDull); CHECK(c->hi, 2); CHECK(D(c, 6, 0), 0x2FFFFFFFDull);"},
    {"PMULTW", mmi(9, 12), "setW(c, 4, (uint32_t)-2, 0, 0x10000, 0); setW(c, 5, 3, 0, 0x10000, 0);",
     "CHECK(c->lo, 0xFFFFFFFFFFFFFFFAull); CHECK(c->hi, 0xFFFFFFFFFFFFFFFFull); CHECK(c->lo1, 0); CHECK(c->hi1, 1);"
     "CHECK(D(c, 6, 0), 0xFFFFFFFFFFFFFFFAull); CHECK(D(c, 6, 1), 0x100000000ull);"},
    {"PMULTUW", mmi(41, 12), "setW(c, 4, 0xFFFFFFFF, 0, 2, 0); setW(c, 5, 0xFFFFFFFF, 0, 3, 0);",
     "CHECK(c->lo, 1); CHECK(c->hi, 0xFFFFFFFFFFFFFFFEull); CHECK(c->lo1, 6); CHECK(c->hi1, 0);"
     "CHECK(D(c, 6, 0), 0xFFFFFFFE00000001ull); CHECK(D(c, 6, 1), 6);"},
    {"PDIVW, and by zero", mmi(9, 13), "setW(c, 4, (uint32_t)-7, 0, 7, 0); setW(c, 5, 2, 0, 0, 0);",
     "CHECK(c->lo, 0xFFFFFFFFFFFFFFFDull); CHECK(c->hi, 0xFFFFFFFFFFFFFFFFull);"
     "CHECK(c->lo1, 0xFFFFFFFFFFFFFFFFull); CHECK(c->hi1, 7);"},
    {"PDIVUW, and by zero", mmi(41, 13), "setW(c, 4, 0xFFFFFFFF, 0, 0x80000000, 0); setW(c, 5, 2, 0, 0, 0);",
     "CHECK(c->lo, 0x7FFFFFFF); CHECK(c->hi, 1); CHECK(c->lo1, 0xFFFFFFFFFFFFFFFFull);"
     "CHECK(c->hi1, 0xFFFFFFFF80000000ull);"},
    {"PDIVBW", mmi(9, 29), "setW(c, 4, 100, (uint32_t)-100, 7, 0x80000000); setH(c, 5, {-3, 9, 9, 9, 9, 9, 9, 9});",
     "CHECK(c->lo, 0x00000021FFFFFFDFull); CHECK(c->lo1, 0x2AAAAAAAFFFFFFFEull);"
     "CHECK(c->hi, 0xFFFFFFFF00000001ull); CHECK(c->hi1, 0xFFFFFFFE00000001ull);"},
    {"PMADDH", mmi(9, 16),
     "setH(c, 4, {1, 2, 3, 4, 5, 6, 7, 8}); setH(c, 5, {10, -10, 100, 1000, -1, -1, 2, 2});"
     "c->lo = (2000ull << 32) | 1000; c->hi = 5; c->lo1 = 0; c->hi1 = (7ull << 32) | 0xFFFFFFFF;",
     "CHECK(c->lo, (1980ull << 32) | 1010); CHECK(c->hi, (4000ull << 32) | 305);"
     "CHECK(c->lo1, 0xFFFFFFFAFFFFFFFBull); CHECK(c->hi1, (23ull << 32) | 13);"
     "CHECK(W(c, 6, 0), 1010); CHECK(W(c, 6, 1), 305); CHECK(W(c, 6, 2), (uint32_t)-5); CHECK(W(c, 6, 3), 13);"},
    {"PMSUBH", mmi(9, 20), "setH(c, 4, {1, 2, 3, 4, 5, 6, 7, 8}); setH(c, 5, {10, -10, 100, 1000, -1, -1, 2, 2});",
     "CHECK(c->lo, (20ull << 32) | 0xFFFFFFF6); CHECK(c->hi, 0xFFFFF060FFFFFED4ull);"
     "CHECK(c->lo1, (6ull << 32) | 5); CHECK(c->hi1, 0xFFFFFFF0FFFFFFF2ull);"
     "CHECK(W(c, 6, 0), (uint32_t)-10); CHECK(W(c, 6, 1), (uint32_t)-300); CHECK(W(c, 6, 2), 5);"
     "CHECK(W(c, 6, 3), (uint32_t)-14);"},
    {"PMULTH", mmi(9, 28),
     "setH(c, 4, {1, 2, 3, 4, 5, 6, 7, 8}); setH(c, 5, {10, -10, 100, 1000, -1, -1, 2, 2}); c->lo = 99;",
     "CHECK(c->lo, 0xFFFFFFEC0000000Aull); CHECK(c->hi, (4000ull << 32) | 300);"
     "CHECK(c->lo1, 0xFFFFFFFAFFFFFFFBull); CHECK(c->hi1, (16ull << 32) | 14);"
     "CHECK(W(c, 6, 0), 10); CHECK(W(c, 6, 1), 300); CHECK(W(c, 6, 2), (uint32_t)-5); CHECK(W(c, 6, 3), 14);"},
    {"PHMADH", mmi(9, 17), "setH(c, 4, {1, 2, 3, 4, 5, 6, 7, 8}); setH(c, 5, {1, 1, 1, 1, 2, 2, -1, -1});",
     "CHECK(W(c, 6, 0), 3); CHECK(W(c, 6, 1), 7); CHECK(W(c, 6, 2), 22); CHECK(W(c, 6, 3), (uint32_t)-15);"
     "CHECK((uint32_t)c->lo, 3); CHECK((uint32_t)c->hi, 7); CHECK((uint32_t)c->lo1, 22);"
     "CHECK((uint32_t)c->hi1, (uint32_t)-15);"},
    {"PHMSBH", mmi(9, 21), "setH(c, 4, {1, 2, 3, 4, 5, 6, 7, 8}); setH(c, 5, {1, 1, 1, 1, 2, 2, -1, -1});",
     "CHECK(W(c, 6, 0), 1); CHECK(W(c, 6, 1), 1); CHECK(W(c, 6, 2), 2); CHECK(W(c, 6, 3), (uint32_t)-1);"
     "CHECK((uint32_t)c->lo, 1); CHECK((uint32_t)c->hi, 1); CHECK((uint32_t)c->lo1, 2);"
     "CHECK((uint32_t)c->hi1, (uint32_t)-1);"},
    // Multiply and divide into HI:LO and the second pipeline.
    {"MADD carries into HI", mmi(0), "c->lo = 0xFFFFFFFF; setW(c, 4, 2, 0, 0, 0); setW(c, 5, 3, 0, 0, 0);",
     "CHECK(c->lo, 5); CHECK(c->hi, 1); CHECK(D(c, 6, 0), 5);"},
    {"MADD with rd 0 leaves $zero", mmi(0, 0, 0), "setW(c, 4, (uint32_t)-2, 0, 0, 0); setW(c, 5, 3, 0, 0, 0);",
     "CHECK(c->lo, 0xFFFFFFFFFFFFFFFAull); CHECK(c->hi, 0xFFFFFFFFFFFFFFFFull); CHECK(D(c, 0, 0), 0);"},
    {"MADDU", mmi(1), "setW(c, 4, 0xFFFFFFFF, 0, 0, 0); setW(c, 5, 0xFFFFFFFF, 0, 0, 0);",
     "CHECK(c->lo, 1); CHECK(c->hi, 0xFFFFFFFFFFFFFFFEull); CHECK(D(c, 6, 0), 1);"},
    {"MADD1", mmi(32), "c->lo1 = 0xFFFFFFFF; setW(c, 4, 2, 0, 0, 0); setW(c, 5, 3, 0, 0, 0);",
     "CHECK(c->lo1, 5); CHECK(c->hi1, 1); CHECK(c->lo, 0); CHECK(D(c, 6, 0), 5);"},
    {"MADDU1", mmi(33), "setW(c, 4, 0xFFFFFFFF, 0, 0, 0); setW(c, 5, 0xFFFFFFFF, 0, 0, 0);",
     "CHECK(c->lo1, 1); CHECK(c->hi1, 0xFFFFFFFFFFFFFFFEull); CHECK(D(c, 6, 0), 1);"},
    {"MULT1", mmi(24), "setW(c, 4, (uint32_t)-3, 0, 0, 0); setW(c, 5, 4, 0, 0, 0);",
     "CHECK(c->lo1, 0xFFFFFFFFFFFFFFF4ull); CHECK(c->hi1, 0xFFFFFFFFFFFFFFFFull); CHECK(D(c, 6, 0), "
     "0xFFFFFFFFFFFFFFF4ull);"},
    {"MULTU1", mmi(25), "setW(c, 4, 0xFFFFFFFF, 0, 0, 0); setW(c, 5, 2, 0, 0, 0);",
     "CHECK(c->lo1, 0xFFFFFFFFFFFFFFFEull); CHECK(c->hi1, 1); CHECK(D(c, 6, 0), 0xFFFFFFFFFFFFFFFEull);"},
    {"DIV1", mmi(26), "setW(c, 4, (uint32_t)-7, 0, 0, 0); setW(c, 5, 2, 0, 0, 0);",
     "CHECK(c->lo1, 0xFFFFFFFFFFFFFFFDull); CHECK(c->hi1, 0xFFFFFFFFFFFFFFFFull);"},
    {"DIV1 INT32_MIN / -1", mmi(26), "setW(c, 4, 0x80000000, 0, 0, 0); setW(c, 5, 0xFFFFFFFF, 0, 0, 0);",
     "CHECK(c->lo1, 0xFFFFFFFF80000000ull); CHECK(c->hi1, 0);"},
    {"DIV1 by zero", mmi(26), "setW(c, 4, (uint32_t)-5, 0, 0, 0);",
     "CHECK(c->lo1, 1); CHECK(c->hi1, 0xFFFFFFFFFFFFFFFBull);"},
    {"DIVU1", mmi(27), "setW(c, 4, 0xFFFFFFFF, 0, 0, 0); setW(c, 5, 16, 0, 0, 0);",
     "CHECK(c->lo1, 0x0FFFFFFF); CHECK(c->hi1, 15);"},
    {"MTHI1 MFHI1", mmi(17), "c->gpr[4].u64[0] = 0x123456789ull;", "CHECK(c->hi1, 0x123456789ull);"},
    {"MFLO1", mmi(18), "c->lo1 = 0xFEDCBA987ull;", "CHECK(D(c, 6, 0), 0xFEDCBA987ull);"},
    {"PLZCW", mmi(4), "setW(c, 4, 0x00010000, 0xFFFFFFFF, 0, 0);", "CHECK(W(c, 6, 0), 14); CHECK(W(c, 6, 1), 31);"},
    // Shifts: the halfword shifts use the low four bits of sa.
    {"PSLLH sa 20 shifts by 4", mmi(52, 20), "setH(c, 5, {0x1234, 0x8001, 0, 0, 0, 0, 0, 0x0F0F});",
     "CHECK(H(c, 6, 0), 0x2340); CHECK(H(c, 6, 1), 0x0010); CHECK(H(c, 6, 7), 0xF0F0);"},
    {"PSRLH sa 20 shifts by 4", mmi(54, 20), "setH(c, 5, {0x1234, 0x8001, 0, 0, 0, 0, 0, 0xF0F0});",
     "CHECK(H(c, 6, 0), 0x0123); CHECK(H(c, 6, 1), 0x0800); CHECK(H(c, 6, 7), 0x0F0F);"},
    {"PSRAH sa 20 shifts by 4", mmi(55, 20), "setH(c, 5, {0x1234, 0x8000, 0, 0, 0, 0, 0, 0});",
     "CHECK(H(c, 6, 0), 0x0123); CHECK(H(c, 6, 1), 0xF800);"},
    {"PSLLW sa 31", mmi(60, 31), "setW(c, 5, 1, 3, 2, 0xFFFFFFFF);",
     "CHECK(W(c, 6, 0), 0x80000000); CHECK(W(c, 6, 1), 0x80000000); CHECK(W(c, 6, 2), 0); CHECK(W(c, 6, 3), "
     "0x80000000);"},
    {"PSRAW sa 4", mmi(63, 4), "setW(c, 5, 0x80000000, 0x10, 0, 0);",
     "CHECK(W(c, 6, 0), 0xF8000000); CHECK(W(c, 6, 1), 1);"},
    {"PSLLVW", mmi(9, 2), "setW(c, 5, 1, 9, 0x40000000, 9); setW(c, 4, 33, 9, 1, 9);",
     "CHECK(D(c, 6, 0), 2); CHECK(D(c, 6, 1), 0xFFFFFFFF80000000ull);"},
    {"PSRLVW", mmi(9, 3), "setW(c, 5, 0x80000000, 9, 0xF0, 9); setW(c, 4, 4, 9, 36, 9);",
     "CHECK(D(c, 6, 0), 0x08000000); CHECK(D(c, 6, 1), 0x0F);"},
    {"PSRAVW", mmi(41, 3), "setW(c, 5, 0x80000000, 9, 0x70, 9); setW(c, 4, 4, 9, 4, 9);",
     "CHECK(D(c, 6, 0), 0xFFFFFFFFF8000000ull); CHECK(D(c, 6, 1), 7);"},
    {"QFSRV by 32 bits", mmi(40, 27),
     "setW(c, 4, 0xA0, 0xA1, 0xA2, 0xA3); setW(c, 5, 0xB0, 0xB1, 0xB2, 0xB3); c->sa = 32;",
     "CHECK(W(c, 6, 0), 0xB1); CHECK(W(c, 6, 1), 0xB2); CHECK(W(c, 6, 2), 0xB3); CHECK(W(c, 6, 3), 0xA0);"},
    // Saturating and wrapping arithmetic.
    {"PADDSW", mmi(8, 16), "setW(c, 4, 0x7FFFFFFF, 0x80000000, 5, 0); setW(c, 5, 1, 0xFFFFFFFF, 6, 0);",
     "CHECK(W(c, 6, 0), 0x7FFFFFFF); CHECK(W(c, 6, 1), 0x80000000); CHECK(W(c, 6, 2), 11);"},
    {"PSUBSW", mmi(8, 17), "setW(c, 4, 0x80000000, 0x7FFFFFFF, 5, 0); setW(c, 5, 1, 0xFFFFFFFF, 6, 0);",
     "CHECK(W(c, 6, 0), 0x80000000); CHECK(W(c, 6, 1), 0x7FFFFFFF); CHECK(W(c, 6, 2), 0xFFFFFFFF);"},
    {"PADDUW", mmi(40, 16), "setW(c, 4, 0xFFFFFFFF, 1, 0, 0); setW(c, 5, 1, 2, 0, 0);",
     "CHECK(W(c, 6, 0), 0xFFFFFFFF); CHECK(W(c, 6, 1), 3);"},
    {"PSUBUW", mmi(40, 17), "setW(c, 4, 1, 5, 0, 0); setW(c, 5, 2, 2, 0, 0);",
     "CHECK(W(c, 6, 0), 0); CHECK(W(c, 6, 1), 3);"},
    {"PADDW wraps", mmi(8, 0), "setW(c, 4, 0x7FFFFFFF, 0, 0, 0); setW(c, 5, 1, 0, 0, 0);",
     "CHECK(W(c, 6, 0), 0x80000000);"},
    {"PADDSH", mmi(8, 20), "setH(c, 4, {0x7FFF, -0x8000, 3}); setH(c, 5, {1, -1, 4});",
     "CHECK(H(c, 6, 0), 0x7FFF); CHECK(H(c, 6, 1), 0x8000); CHECK(H(c, 6, 2), 7);"},
    {"PSUBUB", mmi(40, 25), "setW(c, 4, 0x01FF0000, 0, 0, 0); setW(c, 5, 0x02010000, 0, 0, 0);",
     "CHECK(W(c, 6, 0), 0x00FE0000);"},
    {"PADDUB", mmi(40, 24), "setW(c, 4, 0x80FF0102, 0, 0, 0); setW(c, 5, 0x80010203, 0, 0, 0);",
     "CHECK(W(c, 6, 0), 0xFFFF0305);"},
    {"PADDSB", mmi(8, 24), "setW(c, 4, 0x7F800102, 0, 0, 0); setW(c, 5, 0x01FF0203, 0, 0, 0);",
     "CHECK(W(c, 6, 0), 0x7F800305);"},
    // PABSW/PABSH saturate the most negative value.
    {"PABSW", mmi(40, 1), "setW(c, 5, 0x80000000, (uint32_t)-5, 5, 0);",
     "CHECK(W(c, 6, 0), 0x7FFFFFFF); CHECK(W(c, 6, 1), 5); CHECK(W(c, 6, 2), 5); CHECK(W(c, 6, 3), 0);"},
    {"PABSH", mmi(40, 5), "setH(c, 5, {-0x8000, -1, 3, 0x7FFF});",
     "CHECK(H(c, 6, 0), 0x7FFF); CHECK(H(c, 6, 1), 1); CHECK(H(c, 6, 2), 3); CHECK(H(c, 6, 3), 0x7FFF);"},
    {"PCGTB is signed", mmi(8, 10), "setW(c, 4, 0x80017F00, 0, 0, 0); setW(c, 5, 0x01008000, 0, 0, 0);",
     "CHECK(W(c, 6, 0), 0x00FFFF00);"},
    {"PMAXH PMINH are signed", mmi(8, 7), "setH(c, 4, {-1, 5}); setH(c, 5, {1, -5});",
     "CHECK(H(c, 6, 0), 1); CHECK(H(c, 6, 1), 5);"},
    {"PCEQW", mmi(40, 2), "setW(c, 4, 1, 2, 3, 4); setW(c, 5, 1, 0, 3, 0);",
     "CHECK(W(c, 6, 0), 0xFFFFFFFF); CHECK(W(c, 6, 1), 0); CHECK(W(c, 6, 2), 0xFFFFFFFF); CHECK(W(c, 6, 3), 0);"},
    {"PADSBH", mmi(40, 4), "setH(c, 4, {10, 10, 10, 10, 10, 10, 10, 10}); setH(c, 5, {1, 2, 3, 4, 5, 6, 7, 8});",
     "CHECK(H(c, 6, 0), 9); CHECK(H(c, 6, 3), 6); CHECK(H(c, 6, 4), 15); CHECK(H(c, 6, 7), 18);"},
    {"PNOR", mmi(41, 19), "setW(c, 4, 0xF0F0F0F0, 0, 0, 0); setW(c, 5, 0x0F0F0000, 0, 0, 0);",
     "CHECK(W(c, 6, 0), 0x00000F0F); CHECK(W(c, 6, 3), 0xFFFFFFFF);"},
    // Lane permutations: rs words A0..A3, rt words B0..B3.
    {"PEXTLW", mmi(8, 18), "setW(c, 4, 0xA0, 0xA1, 0xA2, 0xA3); setW(c, 5, 0xB0, 0xB1, 0xB2, 0xB3);",
     "CHECK(W(c, 6, 0), 0xB0); CHECK(W(c, 6, 1), 0xA0); CHECK(W(c, 6, 2), 0xB1); CHECK(W(c, 6, 3), 0xA1);"},
    {"PEXTUW", mmi(40, 18), "setW(c, 4, 0xA0, 0xA1, 0xA2, 0xA3); setW(c, 5, 0xB0, 0xB1, 0xB2, 0xB3);",
     "CHECK(W(c, 6, 0), 0xB2); CHECK(W(c, 6, 1), 0xA2); CHECK(W(c, 6, 2), 0xB3); CHECK(W(c, 6, 3), 0xA3);"},
    {"PPACW", mmi(8, 19), "setW(c, 4, 0xA0, 0xA1, 0xA2, 0xA3); setW(c, 5, 0xB0, 0xB1, 0xB2, 0xB3);",
     "CHECK(W(c, 6, 0), 0xB0); CHECK(W(c, 6, 1), 0xB2); CHECK(W(c, 6, 2), 0xA0); CHECK(W(c, 6, 3), 0xA2);"},
    {"PCPYLD", mmi(9, 14), "setW(c, 4, 0xA0, 0xA1, 0xA2, 0xA3); setW(c, 5, 0xB0, 0xB1, 0xB2, 0xB3);",
     "CHECK(W(c, 6, 0), 0xB0); CHECK(W(c, 6, 1), 0xB1); CHECK(W(c, 6, 2), 0xA0); CHECK(W(c, 6, 3), 0xA1);"},
    {"PCPYUD", mmi(41, 14), "setW(c, 4, 0xA0, 0xA1, 0xA2, 0xA3); setW(c, 5, 0xB0, 0xB1, 0xB2, 0xB3);",
     "CHECK(W(c, 6, 0), 0xA2); CHECK(W(c, 6, 1), 0xA3); CHECK(W(c, 6, 2), 0xB2); CHECK(W(c, 6, 3), 0xB3);"},
    {"PEXCW", mmi(41, 30), "setW(c, 5, 0xB0, 0xB1, 0xB2, 0xB3);",
     "CHECK(W(c, 6, 0), 0xB0); CHECK(W(c, 6, 1), 0xB2); CHECK(W(c, 6, 2), 0xB1); CHECK(W(c, 6, 3), 0xB3);"},
    {"PEXEW", mmi(9, 30), "setW(c, 5, 0xB0, 0xB1, 0xB2, 0xB3);",
     "CHECK(W(c, 6, 0), 0xB2); CHECK(W(c, 6, 1), 0xB1); CHECK(W(c, 6, 2), 0xB0); CHECK(W(c, 6, 3), 0xB3);"},
    {"PROT3W", mmi(9, 31), "setW(c, 5, 0xB0, 0xB1, 0xB2, 0xB3);",
     "CHECK(W(c, 6, 0), 0xB1); CHECK(W(c, 6, 1), 0xB2); CHECK(W(c, 6, 2), 0xB0); CHECK(W(c, 6, 3), 0xB3);"},
    // Halfwords: rs H0..H7 = 0xA0.., rt = 0xB0..
    {"PINTH", mmi(9, 10),
     "setH(c, 4, {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7}); setH(c, 5, {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, "
     "0xB6, 0xB7});",
     "CHECK(H(c, 6, 0), 0xB0); CHECK(H(c, 6, 1), 0xA4); CHECK(H(c, 6, 2), 0xB1); CHECK(H(c, 6, 3), 0xA5); CHECK(H(c, "
     "6, 7), 0xA7);"},
    {"PINTEH", mmi(41, 10),
     "setH(c, 4, {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7}); setH(c, 5, {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, "
     "0xB6, 0xB7});",
     "CHECK(H(c, 6, 0), 0xB0); CHECK(H(c, 6, 1), 0xA0); CHECK(H(c, 6, 2), 0xB2); CHECK(H(c, 6, 3), 0xA2); CHECK(H(c, "
     "6, 7), 0xA6);"},
    {"PPACH", mmi(8, 23),
     "setH(c, 4, {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7}); setH(c, 5, {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, "
     "0xB6, 0xB7});",
     "CHECK(H(c, 6, 0), 0xB0); CHECK(H(c, 6, 1), 0xB2); CHECK(H(c, 6, 3), 0xB6); CHECK(H(c, 6, 4), 0xA0); CHECK(H(c, "
     "6, 7), 0xA6);"},
    {"PEXTLH", mmi(8, 22),
     "setH(c, 4, {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7}); setH(c, 5, {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, "
     "0xB6, 0xB7});",
     "CHECK(H(c, 6, 0), 0xB0); CHECK(H(c, 6, 1), 0xA0); CHECK(H(c, 6, 6), 0xB3); CHECK(H(c, 6, 7), 0xA3);"},
    {"PEXTUH", mmi(40, 22),
     "setH(c, 4, {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7}); setH(c, 5, {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, "
     "0xB6, 0xB7});",
     "CHECK(H(c, 6, 0), 0xB4); CHECK(H(c, 6, 1), 0xA4); CHECK(H(c, 6, 7), 0xA7);"},
    {"PEXCH", mmi(41, 26), "setH(c, 5, {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7});",
     "CHECK(H(c, 6, 0), 0xB0); CHECK(H(c, 6, 1), 0xB2); CHECK(H(c, 6, 2), 0xB1); CHECK(H(c, 6, 3), 0xB3); CHECK(H(c, "
     "6, 5), 0xB6);"},
    {"PEXEH", mmi(9, 26), "setH(c, 5, {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7});",
     "CHECK(H(c, 6, 0), 0xB2); CHECK(H(c, 6, 1), 0xB1); CHECK(H(c, 6, 2), 0xB0); CHECK(H(c, 6, 3), 0xB3); CHECK(H(c, "
     "6, 4), 0xB6);"},
    {"PREVH", mmi(9, 27), "setH(c, 5, {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7});",
     "CHECK(H(c, 6, 0), 0xB3); CHECK(H(c, 6, 3), 0xB0); CHECK(H(c, 6, 4), 0xB7); CHECK(H(c, 6, 7), 0xB4);"},
    {"PCPYH", mmi(41, 27), "setH(c, 5, {0x1111, 9, 9, 9, 0x2222, 9, 9, 9});",
     "CHECK(D(c, 6, 0), 0x1111111111111111ull); CHECK(D(c, 6, 1), 0x2222222222222222ull);"},
    {"PEXTLB", mmi(8, 26), "setW(c, 4, 0xA3A2A1A0, 0, 0, 0); setW(c, 5, 0xB3B2B1B0, 0, 0, 0);",
     "CHECK(W(c, 6, 0), 0xA1B1A0B0); CHECK(W(c, 6, 1), 0xA3B3A2B2);"},
    {"PPACB", mmi(8, 27), "setW(c, 4, 0xA3A2A1A0, 0xA7A6A5A4, 0, 0); setW(c, 5, 0xB3B2B1B0, 0xB7B6B5B4, 0, 0);",
     "CHECK(W(c, 6, 0), 0xB6B4B2B0); CHECK(W(c, 6, 2), 0xA6A4A2A0);"},
    // 1-5-5-5 pixels: A=1, B=16, G=1, R=31.
    {"PEXT5", mmi(8, 30), "setW(c, 5, 0xABCDC03F, 0, 0, 0x7FFF);",
     "CHECK(W(c, 6, 0), 0x808008F8); CHECK(W(c, 6, 3), 0x00F8F8F8);"},
    {"PPAC5", mmi(8, 31), "setW(c, 5, 0x818709FF, 0, 0, 0);", "CHECK(W(c, 6, 0), 0xC03F);"},
    // HI/LO moves.
    {"PMFHI", mmi(9, 8), "c->hi = 1; c->hi1 = 2;", "CHECK(D(c, 6, 0), 1); CHECK(D(c, 6, 1), 2);"},
    {"PMFLO", mmi(9, 9), "c->lo = 3; c->lo1 = 4;", "CHECK(D(c, 6, 0), 3); CHECK(D(c, 6, 1), 4);"},
    {"PMTHI", mmi(41, 8), "setW(c, 4, 1, 2, 3, 4);", "CHECK(c->hi, 0x200000001ull); CHECK(c->hi1, 0x400000003ull);"},
    {"PMTLO", mmi(41, 9), "setW(c, 4, 1, 2, 3, 4);", "CHECK(c->lo, 0x200000001ull); CHECK(c->lo1, 0x400000003ull);"},
    {"PMFHL.LW", mmi(48, 0),
     "c->lo = 0x1100000010ull; c->hi = 0x3300000030ull; c->lo1 = 0x5500000050ull; c->hi1 = 0x7700000070ull;",
     "CHECK(W(c, 6, 0), 0x10); CHECK(W(c, 6, 1), 0x30); CHECK(W(c, 6, 2), 0x50); CHECK(W(c, 6, 3), 0x70);"},
    {"PMFHL.UW", mmi(48, 1),
     "c->lo = 0x1100000010ull; c->hi = 0x3300000030ull; c->lo1 = 0x5500000050ull; c->hi1 = 0x7700000070ull;",
     "CHECK(W(c, 6, 0), 0x11); CHECK(W(c, 6, 1), 0x33); CHECK(W(c, 6, 2), 0x55); CHECK(W(c, 6, 3), 0x77);"},
    {"PMFHL.SLW saturates", mmi(48, 2), "c->hi = 1; c->lo = 0; c->hi1 = 0xFFFFFFFE; c->lo1 = 0x12345678;",
     "CHECK(D(c, 6, 0), 0x7FFFFFFF); CHECK(D(c, 6, 1), 0xFFFFFFFF80000000ull);"},
    {"PMFHL.SLW in range", mmi(48, 2), "c->hi = 0; c->lo = 5; c->hi1 = 0xFFFFFFFF; c->lo1 = 0xFFFFFFFB;",
     "CHECK(D(c, 6, 0), 5); CHECK(D(c, 6, 1), 0xFFFFFFFFFFFFFFFBull);"},
    {"PMFHL.LH", mmi(48, 3),
     "c->lo = 0x0000AAAA0000BBBBull; c->hi = 0x0000CCCC0000DDDDull; c->lo1 = 0x11110002ull << 16; c->hi1 = 0;",
     "CHECK(W(c, 6, 0), 0xAAAABBBB); CHECK(W(c, 6, 1), 0xCCCCDDDD); CHECK(W(c, 6, 2), 0x11110000); CHECK(W(c, 6, 3), "
     "0);"},
    {"PMFHL.SH", mmi(48, 4),
     "c->lo = 0xFFFF000000012345ull; c->hi = 0xFFFFFF9C00000064ull; c->lo1 = 0x200000001ull; c->hi1 = 0x400000003ull;",
     "CHECK(H(c, 6, 0), 0x7FFF); CHECK(H(c, 6, 1), 0x8000); CHECK(H(c, 6, 2), 0x64); CHECK(H(c, 6, 3), 0xFF9C);"
     "CHECK(H(c, 6, 4), 1); CHECK(H(c, 6, 5), 2); CHECK(H(c, 6, 6), 3); CHECK(H(c, 6, 7), 4);"},
    {"PMTHL.LW", mmi(49, 0), "setW(c, 4, 1, 2, 3, 4); c->lo = 0xAAAAAAAA00000000ull; c->hi = 0xBBBBBBBBFFFFFFFFull;",
     "CHECK(c->lo, 0xAAAAAAAA00000001ull); CHECK(c->hi, 0xBBBBBBBB00000002ull); CHECK(c->lo1, 3); CHECK(c->hi1, 4);"},
};

// Lanes that an operation must ignore often hold a 9: PDIVBW divides by halfword 0 of rt only,
// here -3, so a wrong lane changes the result. "DIV1 by zero" leaves rt unset and relies on the
// fresh context for the 0; it expects quotient 1 for a negative dividend, where PDIVW's 7 / 0
// gives -1, and the dividend as remainder. PLZCW counts the leading bits equal to the sign, less
// one: 0x00010000 has 15 zeros and gives 14. PPAC5 keeps the top five bits of each colour byte:
// 0x818709FF becomes 1, 16, 1, 31, packed as 0xC03F.
TEST(EmittedStatementRun, Mmi) { expectAllHold(kMmiCases); }

// ---- COP0 ------------------------------------------------------------------

const std::vector<RunCase> kCop0Cases = {
    {"MFC0 sign-extends", cop0(0, 14), "c->cop0_epc = 0x80001000;", "CHECK(D(c, 5, 0), 0xFFFFFFFF80001000ull);"},
    {"MFC0 from a register the R5900 lacks", cop0(0, 7), "c->gpr[5].u64[0] = 9;", "CHECK(D(c, 5, 0), 0);"},
    {"MTC0 WIRED restarts RANDOM", cop0(4, 6), "c->gpr[5].u64[0] = 0xFFFFFFC5; c->cop0_random = 3;",
     "CHECK(c->cop0_wired, 5); CHECK(c->cop0_random, 47);"},
    {"MTC0 COMPARE clears the timer interrupt", cop0(4, 11), "c->gpr[5].u64[0] = 1234; c->cop0_cause = 0x8400;",
     "CHECK(c->cop0_compare, 1234); CHECK(c->cop0_cause, 0x400);"},
    {"MTC0 CAUSE writes the software interrupts only", cop0(4, 13),
     "c->gpr[5].u64[0] = 0xFFFFFFFF; c->cop0_cause = 0x8000;", "CHECK(c->cop0_cause, 0x8300);"},
    {"MTC0 to a read-only register", cop0(4, 15), "c->gpr[5].u64[0] = 1; c->cop0_prid = 0x2E20;",
     "CHECK(c->cop0_prid, 0x2E20);"},
    {"ERET from an exception", cop0(16, 0, 24),
     "c->cop0_status = 0x10013; c->cop0_epc = 0x1000; c->cop0_errorepc = 0x2000; c->llbit = 1;",
     "CHECK(c->pc, 0x1000); CHECK(c->cop0_status, 0x10011); CHECK(c->llbit, 0);"},
    {"ERET from an error", cop0(16, 0, 24),
     "c->cop0_status = 0x10006; c->cop0_epc = 0x1000; c->cop0_errorepc = 0x2000;",
     "CHECK(c->pc, 0x2000); CHECK(c->cop0_status, 0x10002);"},
    {"EI", cop0(16, 0, 56), "c->cop0_status = 0x1;", "CHECK(c->cop0_status, 0x10001);"},
    {"DI", cop0(16, 0, 57), "c->cop0_status = 0x10001;", "CHECK(c->cop0_status, 0x1);"},
    {"TLBWI goes to the runtime", cop0(16, 0, 2), "tlbCalls[1] = 0;", "CHECK(tlbCalls[1], 1);"},
};

// The status values trace ERET's choice. 0x10013 has bit 1 set and bit 2 clear, so the pc comes
// from EPC and bit 1 is cleared, giving 0x10011. 0x10006 has both set: bit 2 wins, the pc comes
// from ErrorEPC, and only bit 2 is cleared, giving 0x10002. WIRED keeps the low six bits of
// 0xFFFFFFC5, which is 5, and RANDOM returns to 47, the last of 48 TLB entries. The TLBWI case
// zeroes its counter first because tlbCalls belongs to the program and is not reset with the
// context.
TEST(EmittedStatementRun, Cop0) { expectAllHold(kCop0Cases); }

}  // namespace
