#include <algorithm>
#include <cstdio>
#include <set>

#include <fmt/format.h>

#include "elf_test_support.h"
#include "frontend/function_discovery.h"

using namespace elftest;

namespace {

// Names of the discovered starts by the unstripped image's symbols; a start
// without a symbol shows as its address.
std::vector<std::string> discoveredLabels(const ElfParser& stripped, const std::map<std::string, NmSymbol>& nm) {
  std::map<uint64_t, std::string> byAddress;
  for (const auto& [name, sym] : nm) {
    if (sym.type == 'T' || sym.type == 't') {
      auto [it, inserted] = byAddress.emplace(sym.address, name);
      if (!inserted && it->second.front() == '_' && name.front() != '_') it->second = name;
    }
  }
  std::vector<std::string> out;
  for (const Function& f : stripped.functions()) {
    const auto it = byAddress.find(f.start);
    out.push_back(it != byAddress.end() ? it->second : fmt::format("{:#x}", f.start));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Every scan in one stripped image: the entry point, JAL targets, a chain
// of return stubs, strong pointers 32 (not 36) bytes apart, a lone pointer
// in .ctors, a weak one in .init_array, a record and a table of pairs.
TEST(FunctionDiscovery, StrippedImageStartsFromEveryScan) {
  ElfParser parser(fixturePath("discovery_stripped.elf"));
  ASSERT_TRUE(parser.parse());
  EXPECT_EQ(discoveredLabels(parser, readNm("discovery.elf")),
            (std::vector<std::string>{"_start", "f_called", "f_ctor", "f_init_leaf", "f_pair_a", "f_pair_b",
                                      "f_pairs_leaf", "f_record", "stub0", "stub1", "stub2"}));
  for (const Function& f : parser.functions()) {
    EXPECT_EQ(f.name, fmt::format("sub_{:08X}", f.start));
    EXPECT_EQ(f.end, 0u);
    EXPECT_FALSE(f.isDozoviiled || f.isStub || f.isSkipped);
  }
}

TEST(FunctionDiscovery, ReturnStubChainFollowsFromAKnownStub) {
  const LoadedImage image("discovery.elf");
  const struct {
    const char* known;
    std::set<std::string> expected;
  } cases[] = {
      {"stub0", {"stub0", "stub1", "stub2"}},
      {"stub1", {"stub1", "stub2"}},
      {"stub2", {"stub2"}},  // followed by a function that does not return at once
      {"f_called", {"f_called"}},
  };
  for (const auto& c : cases) {
    std::unordered_set<uint32_t> candidates{image.at(c.known)};
    scanReturnStubChains(*image.index, candidates);
    std::set<std::string> got;
    for (const auto& [name, sym] : image.symbols)
      if (candidates.count(uint32_t(sym.address)) && name != "_ftext") got.insert(name);
    EXPECT_EQ(got, c.expected) << c.known;
  }
}

TEST(FunctionDiscovery, NoCodeNoFunctions) {
  ElfParser parser(fixturePath("data_only.elf"));
  ASSERT_TRUE(parser.parse());
  EXPECT_TRUE(parser.functions().empty());
}

// Recall on a stripped -O2 program against nm of the unstripped one. Starts
// that only a tail jump reaches (j, not jal) are not proposed, and the
// targets of a switch's jump table may be; so the measure is a floor on
// recall, printed with the precision.
TEST(FunctionDiscovery, RecallOnStrippedProgram) {
  ElfParser parser(fixturePath("recall_stripped.elf"));
  ASSERT_TRUE(parser.parse());
  std::set<uint64_t> truth;
  for (const auto& [name, sym] : readNm("recall.elf"))
    if ((sym.type == 'T' || sym.type == 't') && sym.size != 0) truth.insert(sym.address);
  size_t found = 0;
  for (const Function& f : parser.functions()) found += truth.count(f.start);
  const double recall = double(found) / double(truth.size());
  const double precision = double(found) / double(parser.functions().size());
  std::printf("recall %zu/%zu = %.3f, precision %.3f\n", found, truth.size(), recall, precision);
  RecordProperty("recall", fmt::format("{:.3f}", recall));
  EXPECT_GE(recall, 0.9);
  // The constructor, reached only through .init_array, is among them.
  EXPECT_TRUE(std::any_of(parser.functions().begin(), parser.functions().end(),
                          [&](const Function& f) { return f.start == readNm("recall.elf").at("init_state").address; }));
}

// 10^4 functions and 10^5 calls (every eighth through a LUI/ADDIU address
// in a register): every function is found and nothing else. How long it
// takes is measured outside the tests.
TEST(FunctionDiscovery, LargeImage) {
  ElfParser parser(fixturePath("large_stripped.elf"));
  ASSERT_TRUE(parser.parse());
  std::vector<uint32_t> expected;
  for (const auto& [name, sym] : readNm("large.elf"))
    if (sym.type == 'T' && name != "_ftext") expected.push_back(uint32_t(sym.address));
  std::sort(expected.begin(), expected.end());
  std::vector<uint32_t> got;
  for (const Function& f : parser.functions()) got.push_back(f.start);
  ASSERT_EQ(expected.size(), 10000u);
  EXPECT_EQ(got, expected);
}

}  // namespace

namespace {

// Nonsense in code and data: words of the code, the data and the
// initializer tables overwritten at random. Discovery finishes and every
// start it proposes lies in code.
TEST(FunctionDiscovery, ScrambledImageIsSurvived) {
  const std::vector<uint8_t> original = readBytes(fixturePath("discovery_stripped.elf"));
  const Listing listing = readelfListing("discovery_stripped.elf");
  std::vector<const ListedSection*> targets;
  for (const char* name : {".text", ".data", ".ctors", ".init_array"}) {
    const ListedSection* s = listing.section(name);
    ASSERT_NE(s, nullptr) << name;
    targets.push_back(s);
  }
  uint32_t seed = 777;
  auto next = [&]() { return seed = seed * 1664525u + 1013904223u, seed; };
  const std::string path = fixturePath("scrambled_discovery.elf");
  for (int round = 0; round < 40; ++round) {
    std::vector<uint8_t> bytes = original;
    for (int k = 0; k < 4 + round; ++k) {
      const ListedSection& s = *targets[next() % targets.size()];
      const size_t at = size_t(s.offset + (next() % s.size) / 4 * 4);
      uint32_t word = next();
      // Half of the time a code pointer, a JAL or a LUI, the words the
      // scans follow.
      if (round % 2 == 0) {
        const uint32_t text = uint32_t(listing.section(".text")->address);
        const uint32_t choices[] = {text + (word % 0x100), (3u << 26) | ((text >> 2) + (word & 0x3F)),
                                    (15u << 26) | (word & 0x1F0000) | (text >> 16)};
        word = choices[next() % 3];
      }
      for (int b = 0; b < 4 && at + b < bytes.size(); ++b) bytes[at + b] = uint8_t(word >> (8 * b));
    }
    writeBytes(path, bytes);
    ElfParser parser(path);
    ASSERT_TRUE(parser.parse()) << "round " << round;
    for (const Function& f : parser.functions()) {
      const Section* in = parser.findSection(f.start);
      ASSERT_TRUE(in && in->isCode && f.start % 4 == 0) << "round " << round << " " << f.name;
    }
  }
  std::remove(path.c_str());
}

}  // namespace
