// Mid-function entry points: owners of configured entries, functions made
// for orphan entries, and the per-owner lists the whole step hands to the
// code generator.
#include "frontend/additional_entry_points.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "codegen/code_generator.h"
#include "frontend/trnspiler.h"
#include "decoded_words.h"

namespace {

constexpr uint32_t kNop = 0x00000000;
constexpr uint32_t kJrRa = 0x03E00008;

Function recompiled(std::string name, uint32_t start, uint32_t end) {
  Function f;
  f.name = std::move(name);
  f.start = start;
  f.end = end;
  f.isDozoviiled = true;
  return f;
}

std::vector<Instruction> nops(uint32_t start, uint32_t end) {
  return fixture::decodeWords(start, std::vector<uint32_t>((end - start) / 4, kNop));
}

TEST(AdditionalEntryPoints, SynthesizedEntryName) {
  EXPECT_TRUE(isSynthesizedEntryName("entry_"));
  EXPECT_TRUE(isSynthesizedEntryName("entry_100228"));
  EXPECT_FALSE(isSynthesizedEntryName("entry"));
  EXPECT_FALSE(isSynthesizedEntryName("my_entry_1"));
}

TEST(AdditionalEntryPoints, OwnerOfConfiguredEntries) {
  // outer holds inner; a stub covers 0x1100..0x1110; outer's body has a
  // hole at 0x1030 (its decode stopped there and went on: a patched gap).
  std::vector<Function> functions = {recompiled("outer", 0x1000, 0x1040), recompiled("inner", 0x1010, 0x1020),
                                     recompiled("stubbed", 0x1100, 0x1110)};
  functions[2].isStub = true;
  DecodedBodies decoded;
  decoded[0x1000] = nops(0x1000, 0x1030);
  decoded[0x1010] = nops(0x1010, 0x1020);
  decoded[0x1100] = nops(0x1100, 0x1110);

  struct Case {
    uint32_t candidate;
    int owner;  // -1: none
  };
  const Case cases[] = {
      {0x1000, -1},                    // a function start adds nothing
      {0x1014, 0x1010},                // the innermost holder
      {0x1024, 0x1000}, {0x1002, -1},  // between words
      {0x1034, -1},                    // inside outer's range but not on a decoded word
      {0x1104, -1},                    // inside a stub
      {0x2000, -1},                    // outside every function
  };
  for (const Case& c : cases) {
    ResumableEntries entries;
    const std::size_t added = collectConfiguredResumableEntries(functions, decoded, {c.candidate}, entries);
    if (c.owner < 0) {
      EXPECT_EQ(added, 0u) << std::hex << c.candidate;
      EXPECT_TRUE(entries.empty()) << std::hex << c.candidate;
    } else {
      EXPECT_EQ(added, 1u) << std::hex << c.candidate;
      EXPECT_EQ(entries, (ResumableEntries{{uint32_t(c.owner), {c.candidate}}})) << std::hex << c.candidate;
    }
  }
  // An entry already listed is not added twice.
  ResumableEntries entries{{0x1000, {0x1024}}};
  EXPECT_EQ(collectConfiguredResumableEntries(functions, decoded, {0x1024, 0x1028}, entries), 1u);
  EXPECT_EQ(entries.at(0x1000), (std::vector<uint32_t>{0x1024, 0x1028}));
}

TEST(AdditionalEntryPoints, SynthesizedFunctions) {
  Section code;
  code.name = ".text";
  code.address = 0x1000;
  code.size = 0x100;
  code.isCode = true;
  Section data;
  data.name = ".data";
  data.address = 0x2000;
  data.size = 0x100;
  data.isData = true;
  std::vector<Function> functions = {recompiled("f", 0x1000, 0x1020), recompiled("g", 0x1080, 0x1090)};

  std::vector<uint32_t> decodedStarts;
  const auto decode = [&](Function& function) {
    decodedStarts.push_back(function.start);
    if (function.start == 0x1060) return false;           // words that do not decode
    if (function.start == 0x10c0) function.end = 0x10d0;  // the decoder stopped early
    return true;
  };
  // Data orphans are dropped silently, a known start is no orphan, and the
  // second orphan in a stretch bounds the first.
  const std::size_t added =
      synthesizeEntryFunctions(functions, {code, data}, {0x10c0, 0x1040, 0x2010, 0x1000, 0x1060, 0x1040}, decode);
  EXPECT_EQ(added, 2u);
  EXPECT_EQ(decodedStarts, (std::vector<uint32_t>{0x1040, 0x1060, 0x10c0}));
  ASSERT_EQ(functions.size(), 4u);
  const std::vector<std::tuple<std::string, uint32_t, uint32_t>> expected = {
      {"f", 0x1000, 0x1020}, {"entry_1040", 0x1040, 0x1060}, {"g", 0x1080, 0x1090}, {"entry_10c0", 0x10c0, 0x10d0}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(functions[i].name, std::get<0>(expected[i]));
    EXPECT_EQ(functions[i].start, std::get<1>(expected[i]));
    EXPECT_EQ(functions[i].end, std::get<2>(expected[i]));
    EXPECT_TRUE(functions[i].isDozoviiled);
  }
  // Nothing kept: the list stays as it was.
  EXPECT_EQ(synthesizeEntryFunctions(functions, {code, data}, {0x1060}, decode), 0u);
  EXPECT_EQ(functions.size(), 4u);
}

TEST(AdditionalEntryPoints, WholeStep) {
  Trnspiler run("unused.toml");
  run.codeGenerator = std::make_unique<CodeGenerator>(run.symbols, &run.sections);
  // caller: "jal 0x2000; nop; jr $ra; nop" returns into itself after the
  // call; helper is plain. A synthesized function inside caller's range
  // is left alone.
  const std::vector<uint32_t> callerWords = {0x0C000800, kNop, kJrRa, kNop, kNop, kNop};
  run.functions = {recompiled("caller", 0x1000, 0x1018), recompiled("entry_1010", 0x1010, 0x1018),
                   recompiled("helper", 0x2000, 0x2010), recompiled("FlushCache", 0x3000, 0x3008)};
  run.functions[3].isDozoviiled = false;
  run.functions[3].isStub = true;
  run.decodedInstructions[0x1000] = fixture::decodeWords(0x1000, callerWords);
  run.decodedInstructions[0x1010] = fixture::decodeWords(0x1010, {kNop, kNop});
  run.decodedInstructions[0x2000] = fixture::decodeWords(0x2000, {kNop, kNop, kJrRa, kNop});
  // Configured stubs: one bound to a handler the runtime has (never an
  // entry), one without a name (an entry of helper).
  run.stubAddresses = {0x2004, 0x2008};
  run.stubBindings = {{0x2004, "FlushCache"}};
  run.entryAddresses = {0x2000, 0x100c};

  testing::internal::CaptureStdout();
  run.discoverAdditionalEntryPoints();
  const std::string log = testing::internal::GetCapturedStdout();

  ResumableEntries expected = {{0x1000, {0x1008, 0x100c}}, {0x2000, {0x2008}}};
  EXPECT_EQ(run.resumableEntries, expected);
  EXPECT_EQ(run.codeGenerator->resumableEntries(), expected);
  EXPECT_EQ(run.report.counters().additionalEntryPoints, 3u);
  EXPECT_NE(log.find("[recompiler] collected 3 resumable entry point(s) across 2 owner function(s)\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(run.functions.size(), 4u);  // no orphan, nothing synthesized
}

}  // namespace
