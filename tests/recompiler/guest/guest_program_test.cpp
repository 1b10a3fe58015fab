// Whole guest programs: each C program is built by the MIPS cross compiler
// and run under qemu user mode (the oracle), then recompiled by trnsp,
// compiled with the test runtime and run natively. Output and exit status
// must match, also when every k-th checkpoint of a backward branch hands
// control back to the run loop.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../shell_command.h"

namespace {

namespace fs = std::filesystem;

fs::path workDir(const std::string& program) {
  const fs::path dir = fs::path(VD_BINARY_DIR) / "tests/recompiler/guest/work" / program;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::string runtimeSources() {
  std::string list;
  const fs::path runtime = fs::path(VD_SOURCE_DIR) / "tests/recompiler/runtime";
  for (const char* name : {"ps2_runtime.cpp", "ps2_handlers.cpp", "function_table.cpp", "guest_program.cpp",
                           "runner/guest_runner_main.cpp"}) {
    if (fs::exists(runtime / name)) list += " " + (runtime / name).string();
  }
  return list;
}

// The sources trnsp wrote into `generated`, compiled and linked with the
// test runtime into the program `exe`.
CommandResult buildRecompiled(const fs::path& generated, const fs::path& exe, const fs::path& log) {
  const std::string include = std::string(" -I") + VD_SOURCE_DIR + "/tests/recompiler/runtime/include -I" +
                              VD_BINARY_DIR + "/tests/recompiler/runtime/generated -I" + generated.string();
  return runCommand("g++ -std=c++20 -O1 -msse4.1 -w" + include + " -o " + exe.string() + " " + generated.string() +
                        "/*.cpp" + runtimeSources(),
                    log);
}

// Runs the recompiled program `exe` on `elf` (with every n-th checkpoint
// handing control back to the run loop when `checkpointEvery` is given): it
// prints what qemu's run printed, nothing on standard error, and ends with
// the same status.
void expectSameRun(const fs::path& exe, const fs::path& elf, const CommandResult& qemu, const fs::path& log,
                   const std::string& checkpointEvery = "") {
  SCOPED_TRACE(checkpointEvery.empty() ? std::string("uninterrupted") : "checkpoint every " + checkpointEvery);
  const CommandResult native = runCommand(exe.string() + " " + elf.string() + " " + checkpointEvery, log);
  EXPECT_EQ(native.err, "");
  EXPECT_EQ(native.out, qemu.out);
  EXPECT_EQ(native.status, qemu.status);
}

// COP1 words the console has: the moves (MFC1, CFC1, MTC1, CTC1), BC1F/T/
// FL/TL, format S with the console's functions and CVT.S.W; LWC1 and SWC1.
// A MIPS compiler also writes words the console lacks (doubles, TRUNC.W.S,
// the compares from function 56 on), which the oracle would run happily.
// SQRT.S reads its operand from ft on the console and from fs on MIPS (the
// cross assembler fills fs): only a word with both equal means one thing.
bool consoleHasFpuWord(uint32_t word) {
  const uint32_t op = word >> 26, format = (word >> 21) & 31, function = word & 63;
  if (op == 17 && format == 16 && function == 4) return ((word >> 16) & 31) == ((word >> 11) & 31);
  if (op == 53 || op == 61 || op == 19) return false;  // LDC1, SDC1, COP1X
  if (op != 17) return true;
  switch (format) {
    case 0:
    case 2:
    case 4:
    case 6: return (word & 0x7FF) == 0;
    case 8: return ((word >> 16) & 31) < 4;
    case 16:
      return function <= 7 || function == 22 || (function >= 24 && function <= 26) ||
             (function >= 28 && function <= 31) || function == 36 || function == 40 || function == 41 ||
             function == 48 || function == 50 || function == 52 || function == 54;
    case 20: return function == 32;
    default: return false;
  }
}

// The text words of an ELF (objdump's listing) that the console lacks or
// reads otherwise than the oracle.
std::string wordsTheConsoleLacks(const fs::path& elf, const fs::path& errFile) {
  const CommandResult listing = runCommand(std::string(MIPS_OBJDUMP) + " -d -z " + elf.string(), errFile);
  if (listing.status != 0) return "objdump failed: " + listing.err;
  std::string lacking;
  std::istringstream lines(listing.out);
  for (std::string line; std::getline(lines, line);) {
    // "  100010:\t46001032 \tc.eq.s\t$f2,$f0"
    const std::size_t colon = line.find(":\t");
    if (colon == std::string::npos || line.size() < colon + 10 || line[0] != ' ') continue;
    const std::string hex = line.substr(colon + 2, 8);
    if (hex.find_first_not_of("0123456789abcdef") != std::string::npos) continue;
    if (!consoleHasFpuWord(static_cast<uint32_t>(std::stoul(hex, nullptr, 16)))) lacking += line + "\n";
  }
  return lacking;
}

struct Program {
  const char* name;
  const char* flags;  // how the cross compiler targets it
};
void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

// Plain MIPS III code; or single-precision C as a compiler for the console
// writes it (its integer code stays MIPS III while nothing multiplies).
constexpr const char* kMips3 = "-march=mips3";
constexpr const char* kConsoleFloat = "-march=r5900 -mhard-float -msingle-float";

class GuestProgram : public ::testing::TestWithParam<Program> {};

TEST_P(GuestProgram, RecompiledRunMatchesQemu) {
  const std::string name = GetParam().name;
  const fs::path dir = workDir(name);
  const fs::path elf = dir / (name + ".elf");
  const fs::path log = dir / "log.txt";

  // The guest, built the way the oracle runs it (the default text address
  // would fall among the console's device addresses).
  CommandResult built = runCommand(std::string(MIPS_GCC) + " -mabi=n32 " + GetParam().flags +
                                       " -O2 -G0 -ffreestanding -fno-pic -mno-abicalls -static -nostdlib"
                                       " -e _start -Wl,-Ttext-segment=0x100000 -I" GUEST_PROGRAM_DIR " -o " +
                                       elf.string() + " " + GUEST_PROGRAM_DIR + "/" + name + ".c",
                                   log);
  ASSERT_EQ(built.status, 0) << built.err;
  EXPECT_EQ(wordsTheConsoleLacks(elf, log), "");
  const CommandResult qemu = runCommand(std::string(QEMU_N32) + " -cpu 5Kf " + elf.string(), log);
  ASSERT_FALSE(qemu.out.empty()) << qemu.err;

  std::ofstream(dir / "config.toml") << "[general]\ninput = \"" << elf.string() << "\"\noutput = \""
                                     << (dir / "generated").string() << "\"\nsingle_file_output = true\n";
  const CommandResult trnsp = runCommand("cd " + dir.string() + " && " + TRNSP_PATH + " config.toml", log);
  ASSERT_EQ(trnsp.status, 0) << trnsp.out << trnsp.err;
  EXPECT_EQ(trnsp.out.find("unhandled-instruction"), std::string::npos) << trnsp.out;

  const fs::path exe = dir / "recompiled";
  const CommandResult compiled = buildRecompiled(dir / "generated", exe, log);
  ASSERT_EQ(compiled.status, 0) << compiled.err.substr(0, 4000);

  expectSameRun(exe, elf, qemu, log);
  for (const char* every : {"1", "7"}) expectSameRun(exe, elf, qemu, log, every);
}

INSTANTIATE_TEST_SUITE_P(Programs, GuestProgram,
                         ::testing::Values(Program{"arithmetic", kMips3}, Program{"memory", kMips3},
                                           Program{"control", kMips3}, Program{"fpu", kMips3},
                                           Program{"float_math", kConsoleFloat}),
                         [](const auto& info) { return std::string(info.param.name); });

// The bundled example: a program for the console's processor and the o32
// ABI, built as scripts/run-example.sh builds it and recompiled with its own
// configuration (its stubs included); the recompiled program prints what the
// guest computed and ends as the same ELF does under qemu.
TEST(BundledExample, RecompiledRunMatchesQemu) {
  const fs::path dir = workDir("bundled_example");
  const fs::path elf = dir / "hello.elf";
  const fs::path log = dir / "log.txt";
  const std::string example = std::string(VD_SOURCE_DIR) + "/examples/hello/";
  const CommandResult built =
      runCommand(std::string(MIPS_GCC) +
                     " -march=r5900 -mabi=32 -msoft-float -mno-abicalls -fno-pic -static -nostdlib"
                     " -e _start -Wl,-Ttext=0x100000 -Wl,--build-id=none -O1 -g " +
                     example + "hello.c -o " + elf.string(),
                 log);
  ASSERT_EQ(built.status, 0) << built.err;
  const CommandResult qemu = runCommand(std::string(QEMU_O32) + " " + elf.string(), log);
  ASSERT_EQ(qemu.status, 0) << qemu.err;
  EXPECT_NE(qemu.out.find("\nchecksum: "), std::string::npos) << qemu.out;

  const CommandResult trnsp =
      runCommand("cd " + dir.string() + " && " + TRNSP_PATH + " " + example + "hello.toml", log);
  ASSERT_EQ(trnsp.status, 0) << trnsp.out << trnsp.err;
  const fs::path exe = dir / "hello_recompiled";
  const CommandResult compiled = buildRecompiled(dir / "generated", exe, log);
  ASSERT_EQ(compiled.status, 0) << compiled.err.substr(0, 4000);

  expectSameRun(exe, elf, qemu, log);
}

}  // namespace
