/*
 * Tests what the code generator's function analysis derives from a list of MIPS instructions:
 * labels, resume points, fallback entries, jump table targets and targets inside other functions.
 * Instructions come from assembled text or from a C switch built by the cross compiler, and are
 * wrapped in a Function whose range the analysis uses. Results are compared with addresses worked
 * out by hand, with a plain walk over the function list, or with the table as readelf dumps it.
 * Sections, configured tables and the diagnostics report are handed to the generator before the
 * analysis that needs them.
 */
#include "codegen/code_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>

#include "guest_fixture.h"
#include "records/diagnostics_report.h"
#include "records/dozoviiler_config.h"

namespace {

// The addresses written out in the expectations, and the LUI 0x10 in the table patterns, depend on
// this value.
constexpr uint32_t kBase = 0x100000;

// Ordering the addresses makes them comparable with the literal sets and keeps failure output in
// address order.
std::set<uint32_t> sorted(const std::unordered_set<uint32_t>& s) { return {s.begin(), s.end()}; }

// The range is half-open. The function counts as recompiled from the start, so a test that wants
// another kind sets or clears the flags afterwards.
Function makeFunction(const std::string& name, uint32_t start, uint32_t end) {
  Function f;
  f.name = name;
  f.start = start;
  f.end = end;
  f.isDozoviiled = true;
  return f;
}

// The end lies one word past the last instruction: twelve instructions from 0x100000 end at
// 0x100030. The list must not be empty, since its first and last elements are read.
Function functionOf(const std::vector<Instruction>& insts, const std::string& name = "f") {
  return makeFunction(name, insts.front().address, insts.back().address + 4);
}

TEST(FunctionAnalysisBasics, EmptyFunctionHasNothing) {
  CodeGenerator gen({}, nullptr);
  DiagnosticsReport report;
  gen.setDiagnostics(&report);
  const FunctionAnalysis a = gen.analyzeFunction(makeFunction("empty", kBase, kBase), {});
  EXPECT_TRUE(a.labels.empty());
  EXPECT_TRUE(a.resumePoints.empty());
  EXPECT_TRUE(a.fallbackEntries.empty());
  EXPECT_TRUE(a.crossFunctionTargets.empty());
  EXPECT_TRUE(a.jumpTableTargets.empty());
  EXPECT_TRUE(report.events().empty());
}

TEST(FunctionAnalysisBasics, LabelsAndResumePointsFromDirectTransfers) {
  const auto insts = fixture::assemble(R"(
top:    addiu $2, $2, 1          # 0x100000
self:   beq   $2, $3, self       # 0x100004: its own address: label and resume point
        nop
        bne   $2, $0, top        # backward to the start: label only
        nop
        jal   fwd                # 0x100014: return point 0x10001c
        nop
        syscall                  # 0x10001c: return point 0x100020
fwd:    j     top                # 0x100020
        nop
        jr    $ra                # a return, never a register jump
        nop
)",
                                       kBase);
  CodeGenerator gen({}, nullptr);
  DiagnosticsReport report;
  gen.setDiagnostics(&report);
  const FunctionAnalysis a = gen.analyzeFunction(functionOf(insts), insts);
  // The JAL at 0x100014 returns past its delay slot, at 0x10001c. SYSCALL has no delay slot, so it
  // returns one word on, at 0x100020, which is also the JAL's target. 0x100000 is reached by BNE
  // and J alone and therefore appears only here.
  EXPECT_EQ(sorted(a.labels), (std::set<uint32_t>{0x100000, 0x100004, 0x10001c, 0x100020}));
  EXPECT_EQ(sorted(a.resumePoints), (std::set<uint32_t>{0x100004, 0x10001c, 0x100020}));
  // Had the final JR $ra counted as a register jump, every instruction would be a fallback entry
  // and a warning would be in the report.
  EXPECT_TRUE(a.fallbackEntries.empty());
  EXPECT_TRUE(report.events().empty());
}

TEST(FunctionAnalysisIndirect, UnresolvedRegisterJumpPromotesEveryInstruction) {
  const auto insts = fixture::assemble(R"(
        addiu $2, $2, 1
        jalr  $25
        nop
        jr    $4
        nop
        jr    $ra
        nop
)",
                                       kBase);
  CodeGenerator gen({}, nullptr);
  DiagnosticsReport report;
  gen.setDiagnostics(&report);
  const Function f = functionOf(insts, "indirect");
  // The second pass reuses the generator and the report: the analysis must give the same sets
  // again, while events and counters add up.
  for (int pass = 0; pass < 2; ++pass) {
    const FunctionAnalysis a = gen.analyzeFunction(f, insts);
    std::set<uint32_t> all;
    for (const auto& inst : insts) all.insert(inst.address);
    EXPECT_EQ(sorted(a.fallbackEntries), all);
    EXPECT_EQ(sorted(a.labels), all);
    // Promotion adds labels and fallback entries but no resume points. The JALR at 0x100004 still
    // gives its own return point, two words on.
    EXPECT_EQ(sorted(a.resumePoints), (std::set<uint32_t>{0x10000c}));  // after the JALR
  }
  // One warning per analysis, naming both register jumps.
  const auto events = report.events();
  // Stops the test on a wrong count, because events[0] is read next.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].category, "control-flow");
  EXPECT_EQ(events[0].message, "unresolved JR/JALR at 0x100004 0x10000c; promoted 7 fallback entries");
  EXPECT_EQ(events[0].functionName, "indirect");
  EXPECT_EQ(report.counters().indirectFallbackPromotions, 2u);
  // Seven instructions promoted in each of two passes.
  EXPECT_EQ(report.counters().promotedFallbackEntries, 14u);
}

TEST(FunctionAnalysisCross, TargetsInsideOtherRecompiledFunctionsOnly) {
  const uint32_t a = 0x200000;
  std::vector<Function> all = {
      makeFunction("caller", 0x100000, 0x100100),       makeFunction("other", a, a + 0x100),
      makeFunction("entry_200200", 0x200200, 0x200300), makeFunction("stubbed", 0x200400, 0x200500),
      makeFunction("skipped", 0x200600, 0x200700),
  };
  // The indexes follow the order of the list above. Both functions stay marked as recompiled, so
  // the stub and skip flags alone have to rule them out.
  all[3].isStub = true;
  all[4].isSkipped = true;
  const auto insts = fixture::assemble(R"(
        j     @200010    # middle of another function
        nop
        jal   @200000    # start of another function
        nop
        j     @200210    # inside a synthesized entry function
        nop
        j     @200410    # inside a stub
        nop
        j     @200610    # inside a skipped function
        nop
        j     @300000    # outside every code section
        nop
)",
                                       0x100000);
  std::vector<Section> sections(1);
  sections[0].name = ".text";
  sections[0].address = 0x100000;
  // The section ends at 0x210000, so the targets around 0x200000 lie in code and 0x300000 does
  // not.
  sections[0].size = 0x110000;
  sections[0].isCode = true;
  CodeGenerator gen({}, &sections);
  const Function caller = functionOf(insts, "caller");
  // A jump to a function's start, such as 0x200000, does not count; the target has to lie past the
  // start of an eligible function.
  EXPECT_EQ(sorted(gen.analyzeFunction(caller, insts, &all).crossFunctionTargets), (std::set<uint32_t>{0x200010}));
  // Owners looked up through ranges built from the same list agree.
  const OwnerRanges owners(all);
  EXPECT_EQ(sorted(gen.analyzeFunction(caller, insts, &all, &owners).crossFunctionTargets),
            (std::set<uint32_t>{0x200010}));
  // Without the function list there are no cross-function targets.
  EXPECT_TRUE(gen.analyzeFunction(caller, insts).crossFunctionTargets.empty());
}

// The owner of an address by its definition: among the recompiled functions
// that are neither stubs, skipped nor synthesized "entry_" ones and whose
// range holds the address, the one that starts last.
bool ownerByWalk(const std::vector<Function>& all, uint32_t address, uint32_t* start) {
  // Where ranges nest, the latest start wins: 0x1190 lies in outer, inner, same_start and
  // inner_late, and the answer is inner_late's 0x1180. At 0x1250 inner has ended, but same_start
  // still gives 0x1100.
  const Function* owner = nullptr;
  for (const Function& f : all) {
    if (!f.isDozoviiled || f.isStub || f.isSkipped || f.name.rfind("entry_", 0) == 0) continue;
    // An empty or reversed range holds no address under this test: with start 0x1800 and end
    // 0x1700, every address is either below the start or at or past the end.
    if (address < f.start || address >= f.end) continue;
    // On equal starts the earlier function in the list stays. That cannot change the result,
    // because only the start is handed back.
    if (!owner || f.start > owner->start) owner = &f;
  }
  // Without an owner, start is left untouched, so callers must look at the return value first.
  if (owner) *start = owner->start;
  return owner != nullptr;
}

TEST(FunctionAnalysisCross, OwnerRangesAgreeWithTheWalkOverNestedAndOverlappingFunctions) {
  std::vector<Function> all = {
      makeFunction("outer", 0x1000, 0x1400),                                                       // holds the next two
      makeFunction("inner", 0x1100, 0x1200),          makeFunction("inner_late", 0x1180, 0x11c0),  // nested twice
      makeFunction("overlap", 0x13c0, 0x1500),     // runs past outer's end
      makeFunction("same_start", 0x1100, 0x1300),  // starts with inner, ends later
      makeFunction("empty", 0x1600, 0x1600),          makeFunction("reversed", 0x1800, 0x1700),
      makeFunction("entry_1900", 0x1900, 0x1a00),  // never an owner
      makeFunction("stub", 0x1a00, 0x1b00),           makeFunction("skipped", 0x1b00, 0x1c00),
      makeFunction("not_recompiled", 0x1c00, 0x1d00), makeFunction("late_wide", 0x1c80, 0x2000),
      makeFunction("top", 0xffffff00, 0xffffffff),
  };
  // These indexes are tied to the order of the list above: stub, skipped and not_recompiled.
  // Inserting a function before them means renumbering. The last one overlaps late_wide, so 0x1c40
  // has no owner while 0x1c80 has one.
  all[8].isStub = true;
  all[9].isSkipped = true;
  all[10].isDozoviiled = false;
  const OwnerRanges owners(all);
  std::vector<uint32_t> probes;
  // The step of two lands on the start and end of every range in this span and also on addresses
  // between instruction words. The span begins before the first function and runs past 0x2000,
  // where late_wide ends.
  for (uint32_t address = 0xf00; address < 0x2100; address += 2) probes.push_back(address);
  // These probe the edges of the address space. top holds 0xffffff00 to 0xfffffffe; 0xfffffefc
  // lies just below it, and 0xffffffff is its excluded end.
  for (uint32_t address : {0u, 0xfffffefcu, 0xffffff00u, 0xfffffffeu, 0xffffffffu}) probes.push_back(address);
  for (uint32_t address : probes) {
    uint32_t expected = 0, found = 0;
    const bool has = ownerByWalk(all, address, &expected);
    ASSERT_EQ(owners.ownerStart(address, &found), has) << std::hex << address;
    if (has) EXPECT_EQ(found, expected) << std::hex << address;
  }
}

TEST(FunctionAnalysisBasics, TargetInAGapOfTheListIsNoLabel) {
  auto insts = fixture::assemble(R"(
        beq   $2, $3, @100010    # 0x100000: into the gap below
        nop
        beq   $2, $3, @100014    # 0x100008: the word after the gap
        nop
        addiu $2, $2, 1          # 0x100010: removed from the list
        addiu $2, $2, 2          # 0x100014
)",
                                 kBase);
  CodeGenerator gen({}, nullptr);
  // Taken before the erase, so both analyses see the range 0x100000 to 0x100018. The erased
  // address stays inside that range, which shows that a label needs an instruction in the list and
  // not just an address within the function.
  const Function f = functionOf(insts);
  EXPECT_EQ(sorted(gen.analyzeFunction(f, insts).labels), (std::set<uint32_t>{0x100010, 0x100014}));
  // Index 4 is the ADDIU at 0x100010, the target of the first branch.
  insts.erase(insts.begin() + 4);
  EXPECT_EQ(sorted(gen.analyzeFunction(f, insts).labels), (std::set<uint32_t>{0x100014}));
}

// A switch compiled by the MIPS cross compiler: its jump table, as the
// compiler laid it out in .rodata, is the oracle for the recovered targets.
class FunctionAnalysisJumpTable : public ::testing::Test {
 protected:
  // What build gathers about the linked program. The sections point into the bytes of file, so
  // file must not be resized or replaced while they are in use, and a copied Image would have
  // sections pointing into the original's bytes.
  struct Image {
    std::vector<uint8_t> file;
    std::vector<Section> sections;
    Function function;
    std::vector<Instruction> instructions;
    uint32_t tableAddress = 0;
    std::vector<uint32_t> tableWords;  // as readelf dumps .rodata
  };

  // Compiles and links the switch, then fills the image from the tools' output. The file is read
  // before the sections, which point into it, and the text section and the function's extent must
  // be known before any instruction is decoded. Returns false when a step leaves nothing to test,
  // so callers assert on the result.
  static bool build(Image& image) {
    const auto dir = fixture::workDir("switch");
    const std::string d = dir.string();
    // Case 6 is missing, so a table covering 0 to 7 has to send that slot to the default. The
    // seven cases return different expressions, which gives them separate targets.
    fixture::writeFile(dir / "sw.c", R"(
int pick(int k, int a, int b) {
    switch (k) {
    case 0: return a + b;
    case 1: return a - b;
    case 2: return a * b;
    case 3: return a ^ b;
    case 4: return a | 7;
    case 5: return b << 3;
    case 7: return a - 77;
    default: return -1;
    }
}
)");
    std::string log;
    // Without abicalls and PIC the compiler writes absolute addresses into the table. The link
    // runs only if the compile succeeded, so the log belongs to the command that failed.
    if (fixture::run("mipsel-linux-gnu-gcc -O2 -mno-abicalls -fno-pic -c " + d + "/sw.c -o " + d + "/sw.o", &log) ||
        fixture::run("mipsel-linux-gnu-ld -EL -nostdlib -Ttext=0x100000 -e pick -o " + d + "/sw.elf " + d + "/sw.o",
                     &log)) {
      ADD_FAILURE() << log;
      return false;
    }
    image.file = fixture::readFile(dir / "sw.elf");

    // Sections from readelf: "[Nr] Name Type Addr Off Size ..."
    fixture::run("mipsel-linux-gnu-readelf -S -W " + d + "/sw.elf", &log);
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
      // Parsing starts after the bracket because a one-digit index is padded with a space inside
      // it, as in "[ 1]", which would split into two fields.
      const auto close = line.find(']');
      if (line.find('[') == std::string::npos || close == std::string::npos) continue;
      char name[64], type[32];
      unsigned addr, off, size;
      // The widths 63 and 31 leave room for the terminating zero in the two buffers. The column
      // heading has brackets too, but its words do not yield five fields.
      if (std::sscanf(line.c_str() + close + 1, "%63s %31s %x %x %x", name, type, &addr, &off, &size) != 5) continue;
      const std::string n = name;
      if (n != ".text" && n != ".rodata") continue;
      Section s;
      s.name = n;
      s.address = addr;
      s.size = size;
      s.offset = off;
      s.isCode = n == ".text";
      s.data = image.file.data() + off;
      image.sections.push_back(s);
    }
    // Both sections are required: the code below tells them apart by isCode alone, and the table
    // tests need the bytes of .rodata.
    if (image.sections.size() != 2) {
      ADD_FAILURE() << "sections not found:\n" << log;
      return false;
    }

    // The function's extent from nm.
    fixture::run("mipsel-linux-gnu-nm -S " + d + "/sw.elf", &log);
    std::istringstream symbols(log);
    for (std::string line; std::getline(symbols, line);) {
      unsigned addr, size;
      char kind, name[64];
      if (std::sscanf(line.c_str(), "%x %x %c %63s", &addr, &size, &kind, name) == 4 && std::string(name) == "pick")
        image.function = makeFunction("pick", addr, addr + size);
    }
    const Section& text = image.sections[0].isCode ? image.sections[0] : image.sections[1];
    for (uint32_t at = image.function.start; at < image.function.end; at += 4) {
      // The offset is taken from the section's address, since its data already points at the
      // section's first byte in the file.
      const uint8_t* p = text.data + (at - text.address);
      // The bytes are joined in little-endian order: 08 00 e0 03 becomes 0x03e00008. The top byte
      // is widened to unsigned before the shift, because shifting an int by 24 could reach the
      // sign bit.
      image.instructions.push_back(fixture::decodeWord(at, p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24));
    }

    // The table words as readelf shows .rodata: "0xADDR w0 w1 w2 w3 text"
    fixture::run("mipsel-linux-gnu-readelf -x .rodata " + d + "/sw.elf", &log);
    std::istringstream dump(log);
    for (std::string line; std::getline(dump, line);) {
      std::istringstream fields(line);
      std::string address;
      fields >> address;
      // Skips the heading and blank lines of the dump; data lines begin with their address.
      if (address.rfind("0x", 0) != 0) continue;
      // Zero means not yet set, so the address of the first data line is kept as the start of the
      // table.
      if (image.tableAddress == 0) image.tableAddress = std::stoul(address, nullptr, 16);
      // Reading at most four groups keeps the text column of a full line from being taken for a
      // word. readelf prints the bytes in memory order, so the group 20001000 is the word
      // 0x00100020.
      for (int i = 0; i < 4; ++i) {
        std::string group;
        if (!(fields >> group) || group.size() != 8) break;
        uint32_t word = 0;
        for (int byte = 0; byte < 4; ++byte)
          word |= uint32_t(std::stoul(group.substr(byte * 2, 2), nullptr, 16)) << (8 * byte);
        image.tableWords.push_back(word);
      }
    }
    return !image.instructions.empty() && !image.tableWords.empty();
  }

  // Finds the first JR (opcode 0, function 8) through a register other than $ra, which leaves out
  // plain returns. Its address is the key under which the analysis files the table's targets; 0
  // means there is no such jump.
  static uint32_t registerJump(const Image& image) {
    for (const auto& inst : image.instructions)
      if (inst.opcode == 0 && inst.function == 8 && inst.rs != 31) return inst.address;
    return 0;
  }
};

TEST_F(FunctionAnalysisJumpTable, CompilerSwitchResolvesToTheTableInRodata) {
  Image image;
  ASSERT_TRUE(build(image));
  const uint32_t jr = registerJump(image);
  ASSERT_NE(jr, 0u);

  std::vector<uint32_t> expected;  // table order, first occurrence, inside the function
  for (uint32_t w : image.tableWords)
    if (w >= image.function.start && w < image.function.end &&
        std::find(expected.begin(), expected.end(), w) == expected.end())
      expected.push_back(w);
  // Seven is the number of distinct cases. The floor keeps a misread dump from passing as a short
  // list.
  ASSERT_GE(expected.size(), 7u);

  CodeGenerator gen({}, &image.sections);
  DiagnosticsReport report;
  gen.setDiagnostics(&report);
  const FunctionAnalysis a = gen.analyzeFunction(image.function, image.instructions);
  // Must hold before at() is called, which throws for a missing key.
  ASSERT_EQ(a.jumpTableTargets.count(jr), 1u);
  EXPECT_EQ(a.jumpTableTargets.at(jr), expected);
  for (uint32_t t : expected) EXPECT_EQ(a.labels.count(t), 1u) << std::hex << t;
  EXPECT_TRUE(a.fallbackEntries.empty());
  EXPECT_TRUE(report.events().empty());
}

TEST_F(FunctionAnalysisJumpTable, ConfiguredTableWinsAndOutsideTargetsFallThrough) {
  Image image;
  ASSERT_TRUE(build(image));
  const uint32_t jr = registerJump(image);

  // Only two of the configured targets lie in the function: they are the
  // list, sorted, and the image's table is not read.
  JumpTable table;
  // The entries are deliberately out of address order: offset 0x30 comes before 0x24, and the
  // result has them the other way round.
  table.address = image.tableAddress;
  table.entries = {{0, image.function.start + 0x30}, {1, 0x900000}, {2, image.function.start + 0x24}};
  CodeGenerator gen({}, &image.sections);
  gen.setJumpTables({table});
  FunctionAnalysis a = gen.analyzeFunction(image.function, image.instructions);
  EXPECT_EQ(a.jumpTableTargets.at(jr),
            (std::vector<uint32_t>{image.function.start + 0x24, image.function.start + 0x30}));

  // A configured table whose targets all lie outside falls through to the
  // table in the image.
  table.entries = {{0, 0x900000}};
  // The braces passed a copy the first time, so the changed entries reach the generator only
  // through a second call.
  gen.setJumpTables({table});
  a = gen.analyzeFunction(image.function, image.instructions);
  EXPECT_GE(a.jumpTableTargets.at(jr).size(), 7u);
}

TEST_F(FunctionAnalysisJumpTable, TableRunningPastItsSectionStaysUnresolved) {
  Image image;
  ASSERT_TRUE(build(image));
  // Only the recorded size shrinks; the bytes remain in the file. The analysis therefore has to
  // respect the section's size.
  for (Section& s : image.sections)
    if (!s.isCode) s.size -= 4;  // the last entry no longer fits
  CodeGenerator gen({}, &image.sections);
  DiagnosticsReport report;
  gen.setDiagnostics(&report);
  const FunctionAnalysis a = gen.analyzeFunction(image.function, image.instructions);
  // One entry that does not fit discards the whole table instead of giving a shorter list, and the
  // jump is treated like any other unresolved one.
  EXPECT_TRUE(a.jumpTableTargets.empty());
  EXPECT_EQ(a.fallbackEntries.size(), image.instructions.size());
  EXPECT_EQ(report.counters().indirectFallbackPromotions, 1u);
}

TEST(FunctionAnalysisJumpTablePattern, MissingBoundOrBytesLeaveTheJumpUnresolved) {
  // The table pattern without its SLTIU bound, then with it but with a
  // data section that has no bytes.
  const std::string body = R"(
        sll   $4, $4, 2
        lui   $2, 0x10
        addiu $2, $2, 0x100
        addu  $2, $2, $4
        lw    $2, 0($2)
        jr    $2
        nop
)";
  std::vector<Section> sections(1);
  // The address is the one the pattern computes: 0x10 shifted left by 16, plus 0x100.
  sections[0].address = 0x100100;
  sections[0].size = 0x10;
  CodeGenerator gen({}, &sections);
  {
    const auto insts = fixture::assemble(body, kBase);
    const FunctionAnalysis a = gen.analyzeFunction(functionOf(insts), insts);
    EXPECT_TRUE(a.jumpTableTargets.empty());
    EXPECT_EQ(a.fallbackEntries.size(), insts.size());
  }
  {
    // A bound of 4 needs 16 bytes, exactly the section's size of 0x10, so the missing bytes are
    // what stops the lookup here, not the size.
    const auto insts = fixture::assemble("sltiu $1, $4, 4\n" + body, kBase);
    const FunctionAnalysis a = gen.analyzeFunction(functionOf(insts), insts);
    EXPECT_TRUE(a.jumpTableTargets.empty());
    EXPECT_EQ(a.fallbackEntries.size(), insts.size());
  }
}

TEST(FunctionAnalysisJumpTablePattern, TableWordsOutsideAreDroppedAndRepeatsKeptOnce) {
  const auto insts = fixture::assemble(R"(
        sltiu $1, $4, 5
        sll   $4, $4, 2
        lui   $2, 0x10
        ori   $2, $2, 0x100
        addu  $2, $2, $4
        lw    $2, 0($2)
        jr    $2
        nop
        addiu $3, $3, 1    # 0x100020
        addiu $3, $3, 2    # 0x100024
)",
                                       kBase);
  // Five words, matching the SLTIU bound. The function ends at 0x100028, so 0x500000 is dropped,
  // and the last two words repeat earlier ones.
  const uint32_t words[5] = {0x100024, 0x500000, 0x100020, 0x100024, 0x100020};
  std::vector<uint8_t> bytes;
  // Stored low byte first, as the guest's LW reads them: 0x100024 becomes 24 00 10 00.
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(w >> (8 * i)));
  std::vector<Section> sections(1);
  sections[0].address = 0x100100;
  sections[0].size = uint32_t(bytes.size());
  // Taken only after the vector is filled, because growing it could move the bytes.
  sections[0].data = bytes.data();
  CodeGenerator gen({}, &sections);
  const FunctionAnalysis a = gen.analyzeFunction(functionOf(insts), insts);
  ASSERT_EQ(a.jumpTableTargets.count(0x100018), 1u);
  // Table order is kept, so 0x100024 stays ahead of 0x100020; targets from a configured table are
  // sorted instead.
  EXPECT_EQ(a.jumpTableTargets.at(0x100018), (std::vector<uint32_t>{0x100024, 0x100020}));
  // An outside word is merely left out and does not make the jump unresolved.
  EXPECT_TRUE(a.fallbackEntries.empty());
}

}  // namespace
