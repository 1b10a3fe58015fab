// Trnspiler::decodeFunction over a small guest ELF that the MIPS cross
// toolchain builds from the source below at test time; the section bounds
// the tests rely on are read back from the loaded image, not assumed.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "frontend/elf_parser.h"
#include "frontend/r5900_decoder.h"
#include "frontend/trnspiler.h"
#include "records/diagnostics_report.h"
#include "records/elf_types.h"
#include "records/function.h"
#include "records/instruction.h"

namespace {

// Text at 0x100000, data at 0x200000, 64 bytes of BSS at 0x300000.
const char* const kGuestSource = R"(
    .set noreorder
    .set noat
    .text
    .globl _start
    .type _start, @function
_start:
    addiu $sp, $sp, -16      # 0x100000
    syscall                  # 0x100004
    mfc0  $v0, $12           # 0x100008  COP0
    cache 0x18, 0($a0)       # 0x10000c  CACHE
    lw    $v1, 0($a0)        # 0x100010
    jr    $ra                # 0x100014
    nop                      # 0x100018
    nop                      # 0x10001c  (the section is 16-byte aligned)
    .size _start, . - _start

    .data
    .word 0x11111111, 0x22222222

    .bss
    .space 64
)";

// These addresses mirror kGuestSource, where each instruction takes 4 bytes. An instruction
// inserted there shifts the ones after it, and these constants have to follow.
constexpr uint32_t kStart = 0x100000;
constexpr uint32_t kSyscallAt = 0x100004;
constexpr uint32_t kCop0At = 0x100008;
constexpr uint32_t kCacheAt = 0x10000c;
constexpr uint32_t kLoadAt = 0x100010;

std::string scratch(const std::string& name) {
  // The process id keeps test programs that run at the same time from overwriting each other's
  // files.
  return testing::TempDir() + "decode_" + std::to_string(getpid()) + "_" + name;
}

// Assembles and links one guest image; `layout` holds the linker's
// section placement switches.
std::string buildGuest(const std::string& name, const char* source, const std::string& layout) {
  const std::string sourcePath = scratch(name + ".S");
  const std::string elf = scratch(name + ".elf");
  // The temporary stream closes the file at the end of the statement, before the compiler opens
  // it.
  std::ofstream(sourcePath) << source;
  const std::string command =
      "mipsel-linux-gnu-gcc -march=r5900 -mabi=32 -msoft-float -mno-abicalls -fno-pic -static -nostdlib "
      "-Wl,--build-id=none -e _start " +
      layout + " '" + sourcePath + "' -o '" + elf + "' 2>&1";
  // A fatal assertion is not possible in a function that returns a value. After a failed build the
  // path is still returned, and the caller's assertion on parse() stops the test.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::remove(sourcePath.c_str());
  return elf;
}

// Built once per test program.
const std::string& guestElf() {
  // The wide gaps between the three sections leave addresses such as 0x500000 that belong to none,
  // which the tests of invalid ranges need.
  static const std::string path =
      buildGuest("guest", kGuestSource, "-Wl,-Ttext=0x100000 -Wl,-Tdata=0x200000 -Wl,-Tbss=0x300000");
  return path;
}

// Gives each test a Trnspiler with a parsed guest image and a decoder put in place by hand, so
// that decodeFunction can be called without a configuration file or a full run. Tests set
// switches, patches and MMIO entries directly in run->config before decoding, then read the
// decoded list and the report.
class DecodeFunctionTest : public testing::Test {
 protected:
  void SetUp() override {
    // No file of this name is written; the tests here never load a configuration.
    run = std::make_unique<Trnspiler>(scratch("unused.toml"));
    run->elfParser = std::make_unique<ElfParser>(guestElf());
    ASSERT_TRUE(run->elfParser->parse());
    run->decoder = std::make_unique<R5900Decoder>();
    for (const Section& s : run->elfParser->getSections()) {
      if (s.name == ".text") textEnd = s.address + s.size;
      if (s.name == ".bss") bssStart = s.address;
    }
    // Eight words of 4 bytes from 0x100000 end at 0x100020. Checking this here makes a toolchain
    // that lays the image out differently fail with a clear cause.
    ASSERT_EQ(textEnd, 0x100020u);
    ASSERT_EQ(bssStart, 0x300000u);
  }

  // `end` is exclusive. decodeFunction may lower it, so tests keep the Function in a variable and
  // look at it afterwards.
  Function function(uint32_t start, uint32_t end) {
    Function f;
    f.name = "probe";
    f.start = start;
    f.end = end;
    return f;
  }

  // Reads the image itself, so the result does not change when a patch is applied.
  uint32_t originalWord(uint32_t address) const { return run->elfParser->readWord(address); }
  // Lists are keyed by the function's start address; at() throws if that function was never
  // decoded.
  const std::vector<Instruction>& body(uint32_t start) { return run->decodedInstructions.at(start); }
  std::vector<DiagnosticEvent> events() const { return run->report.events(); }

  std::unique_ptr<Trnspiler> run;
  uint32_t textEnd = 0;
  uint32_t bssStart = 0;
};

// Covers the plain case: one instruction per word, in address order, with the raw word of the
// image and no events. Index 5 is the jump at 0x100014.
TEST_F(DecodeFunctionTest, DecodesEveryWordOfTheRange) {
  Function f = function(kStart, textEnd);
  ASSERT_TRUE(run->decodeFunction(f));
  EXPECT_EQ(f.end, textEnd);
  const std::vector<Instruction>& list = body(kStart);
  ASSERT_EQ(list.size(), 8u);
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].address, kStart + 4 * i);
    EXPECT_EQ(list[i].raw, originalWord(kStart + 4 * i));
    EXPECT_FALSE(list[i].text.empty());
  }
  EXPECT_EQ(list[0].text, "addiu sp,sp,-16");
  EXPECT_EQ(list[5].text, "jr ra");
  EXPECT_TRUE(list[5].hasDelaySlot);
  EXPECT_TRUE(events().empty());
}

// A range that runs too far still succeeds with the words that exist, and `end` is moved back to
// the cut. The warning carries the first invalid address, not the start of the function.
TEST_F(DecodeFunctionTest, RangePastTheSectionIsCutAfterItsLastWord) {
  Function f = function(kStart, textEnd + 0x20);
  ASSERT_TRUE(run->decodeFunction(f));
  EXPECT_EQ(f.end, textEnd);
  EXPECT_EQ(body(kStart).size(), 8u);
  const std::vector<DiagnosticEvent> e = events();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].severity, Severity::Warning);
  EXPECT_EQ(e[0].category, "decode");
  EXPECT_EQ(e[0].functionName, "probe");
  EXPECT_EQ(e[0].address, textEnd);
  EXPECT_EQ(e[0].message, "Invalid address 0x100020 (truncating decode)");
}

// Nothing is decoded, so the call fails, `end` keeps its value and no empty list is stored. Two
// events follow from this: the cut at the first word, then the failure of the function as a whole.
TEST_F(DecodeFunctionTest, StartOutsideEverySectionFails) {
  Function f = function(0x500000, 0x500010);
  EXPECT_FALSE(run->decodeFunction(f));
  EXPECT_EQ(f.end, 0x500010u);
  EXPECT_EQ(run->decodedInstructions.count(0x500000), 0u);
  const std::vector<DiagnosticEvent> e = events();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].message, "Invalid address 0x500000 (truncating decode)");
  EXPECT_EQ(e[1].category, "decode");
  EXPECT_EQ(e[1].address, 0x500000u);
  EXPECT_EQ(e[1].message, "No decodable instructions found at 0x500000");
}

TEST_F(DecodeFunctionTest, UnreadableWordEndsTheWalkWithTheReadError) {
  // BSS is a valid address without bytes: reading it fails.
  Function f = function(bssStart, bssStart + 16);
  EXPECT_FALSE(run->decodeFunction(f));
  const std::vector<DiagnosticEvent> e = events();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].category, "decode");
  EXPECT_EQ(e[0].address, bssStart);
  // Only the two ends of the message are fixed; the text between them comes from the failed read.
  EXPECT_EQ(e[0].message.rfind("Error decoding instruction: ", 0), 0u) << e[0].message;
  EXPECT_TRUE(e[0].message.ends_with(" (truncating decode)")) << e[0].message;
  EXPECT_EQ(e[1].message, "No decodable instructions found at 0x300000");
}

TEST_F(DecodeFunctionTest, EmptyRangeDecodesNothing) {
  // An end below the start means no word is visited, so there is no truncation warning, just the
  // final event.
  Function f = function(kStart, 0);  // end not known
  EXPECT_FALSE(run->decodeFunction(f));
  ASSERT_EQ(events().size(), 1u);
  EXPECT_EQ(events()[0].message, "No decodable instructions found at 0x100000");
}

// A row with `applied` false and no warning expects the patch to be skipped silently because its
// switch is off.
struct PatchCase {
  const char* what;
  uint32_t address;
  const char* text;
  bool syscalls, cop0, cache;
  bool applied;
  uint32_t value;       // the patched word when applied
  const char* warning;  // expected warning text, or null
};

// The word in the image, not the patch value, decides which switch applies. SYSCALL, COP0 and
// CACHE words are patched only if their own switch is on, and several rows set the other switches
// the opposite way to prove it. Other words are patched regardless, even when the new value is
// itself a SYSCALL. Values follow the usual prefixes, so "017" is 15, and text that cannot be
// converted leaves the original word with a warning.
TEST_F(DecodeFunctionTest, PatchesAreGuardedByTheOriginalWord) {
  const PatchCase cases[] = {
      {"COP0 word, patch_cop0 on", kCop0At, "0x0", false, true, false, true, 0, nullptr},
      {"COP0 word, patch_cop0 off", kCop0At, "0x0", true, false, true, false, 0, nullptr},
      {"SYSCALL word, patch_syscalls off", kSyscallAt, "0", false, true, true, false, 0, nullptr},
      {"SYSCALL word, patch_syscalls on", kSyscallAt, "0", true, false, false, true, 0, nullptr},
      {"CACHE word, patch_cache on", kCacheAt, "0", false, false, true, true, 0, nullptr},
      {"CACHE word, patch_cache off", kCacheAt, "0", true, true, false, false, 0, nullptr},
      {"ordinary word into a SYSCALL, switches off", kStart, "0x0000000C", false, false, false, true, 0xC, nullptr},
      {"octal text", kLoadAt, "017", false, false, false, true, 15, nullptr},
      {"decimal text", kLoadAt, "1234", false, false, false, true, 1234, nullptr},
      {"hexadecimal followed by letters", kLoadAt, "0x10zz", false, false, false, true, 0x10, nullptr},
      {"letters only", kLoadAt, "nop", false, false, false, false, 0,
       "Invalid patch value at 0x100010 (nop): invalid stoul argument. Using original instruction."},
      {"above 32 bits", kLoadAt, "0x100000000", false, false, false, false, 0,
       "Invalid patch value at 0x100010 (0x100000000): stoul argument out of range. Using original instruction."},
  };
  for (const PatchCase& c : cases) {
    // Run again for each row to get a new Trnspiler, since patches, decoded lists and events would
    // otherwise carry over to the next row.
    SetUp();
    run->config.patch_syscalls = c.syscalls;
    run->config.patch_cop0 = c.cop0;
    run->config.patch_cache = c.cache;
    run->config.patches[c.address] = c.text;
    Function f = function(kStart, textEnd);
    ASSERT_TRUE(run->decodeFunction(f)) << c.what;
    // Turns the address into a list index: 0x100010 is 16 bytes from the start, so index 4.
    const Instruction& in = body(kStart).at((c.address - kStart) / 4);
    EXPECT_EQ(in.raw, c.applied ? c.value : originalWord(c.address)) << c.what;
    // The opcode is the top 6 bits of the word. A decode made before patching would still show the
    // old one.
    EXPECT_EQ(in.opcode, in.raw >> 26) << c.what;  // decoded from the word in use
    const std::vector<DiagnosticEvent> e = events();
    if (c.applied) {
      ASSERT_EQ(e.size(), 1u) << c.what;
      EXPECT_EQ(e[0].severity, Severity::Info);
      EXPECT_EQ(e[0].category, "patch");
      EXPECT_EQ(e[0].message, "Applied patch at " + formatAddress(c.address)) << c.what;
    } else if (c.warning) {
      ASSERT_EQ(e.size(), 1u) << c.what;
      EXPECT_EQ(e[0].severity, Severity::Warning);
      EXPECT_EQ(e[0].category, "patch");
      EXPECT_EQ(e[0].functionName, "probe");
      EXPECT_EQ(e[0].address, c.address);
      EXPECT_EQ(e[0].message, c.warning) << c.what;
    } else {
      EXPECT_TRUE(e.empty()) << c.what;
    }
  }
}

TEST_F(DecodeFunctionTest, PatchOnAWordLeftOutIsIgnored) {
  run->config.patches[kLoadAt] = "0";
  // `end` is exclusive, so the patched word is the first one left out, and no "Applied patch"
  // event may appear.
  Function f = function(kStart, kLoadAt);  // ends before the patched word
  ASSERT_TRUE(run->decodeFunction(f));
  EXPECT_TRUE(events().empty());
}

TEST_F(DecodeFunctionTest, MmioAnnotationsOnlyOnDecodedWords) {
  run->config.mmio[kLoadAt] = 0x10003000;
  // 0x100028 lies inside the requested range, which ends at 0x100030, but behind the end of the
  // section at 0x100020. Only the cut keeps it from being annotated.
  run->config.mmio[textEnd + 8] = 0x10003010;  // past the cut
  Function f = function(kStart, textEnd + 0x10);
  ASSERT_TRUE(run->decodeFunction(f));
  for (const Instruction& in : body(kStart)) {
    EXPECT_EQ(in.hasMmio, in.address == kLoadAt) << std::hex << in.address;
    EXPECT_EQ(in.mmioAddress, in.address == kLoadAt ? 0x10003000u : 0u);
  }
}

TEST_F(DecodeFunctionTest, LowMemoryModeKeepsNoText) {
  run->config.low_memory_mode = true;
  Function f = function(kStart, textEnd);
  ASSERT_TRUE(run->decodeFunction(f));
  // Text left out of the list can still be produced on demand: the run's decoder must give the
  // same string as a separate decoder that decodes the word afresh.
  const R5900Decoder fresh;
  for (const Instruction& in : body(kStart)) {
    EXPECT_TRUE(in.text.empty());
    EXPECT_EQ(run->decoder->getDisassembly(in), fresh.decodeInstruction(in.address, in.raw, true).text);
  }
}

// Both functions start at the same address and so share one list. The second decode must leave its
// own two instructions, not ten.
TEST_F(DecodeFunctionTest, LaterDecodeReplacesTheList) {
  Function whole = function(kStart, textEnd);
  ASSERT_TRUE(run->decodeFunction(whole));
  Function part = function(kStart, kStart + 8);
  ASSERT_TRUE(run->decodeFunction(part));
  EXPECT_EQ(body(kStart).size(), 2u);
}

// Code in the last words of the address space: the walk must stop after
// the word at 0xfffffffc instead of wrapping around to address 0.
TEST(DecodeFunctionAtTheTop, WalkEndsAtTheTopOfTheAddressSpace) {
  const char* source = R"(
    .set noreorder
    .text
    .globl _start
_start:
    nop
    nop
    nop
    jr $ra
)";
  // Four instructions from 0xfffffff0 fill the address space exactly, the last one at 0xfffffffc.
  const std::string elf = buildGuest("top", source, "-Wl,-Ttext=0xfffffff0");
  Trnspiler run(scratch("unused.toml"));
  run.elfParser = std::make_unique<ElfParser>(elf);
  ASSERT_TRUE(run.elfParser->parse());
  Function f;
  f.name = "top";
  f.start = 0xfffffff0;
  // The last word lies below this end and has to be decoded. Adding 4 to its address gives 0 in 32
  // bits, which is again below the end, so a plain comparison would never finish.
  f.end = 0xffffffff;  // the largest exclusive end there is
  ASSERT_TRUE(run.decodeFunction(f));
  // Reaching the top is not a truncation: `end` stays as it was, and no warning is recorded.
  EXPECT_EQ(f.end, 0xffffffffu);
  ASSERT_EQ(run.decodedInstructions.at(0xfffffff0).size(), 4u);
  EXPECT_EQ(run.decodedInstructions.at(0xfffffff0).back().text, "jr ra");
  EXPECT_TRUE(run.report.events().empty());
  // This image belongs to this test alone, unlike the shared guest, so it can be deleted here.
  std::remove(elf.c_str());
}

}  // namespace
