// Functions of arbitrary instruction words, rendered as the decode fuzz
// target renders them, compile against the runtime interface with both
// host compilers: a fixed-seed sample, and when TRNSP_WORD_CORPUS names a
// folder (a fuzz corpus of that target), every file in it as well.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "guest_fixture.h"
#include "word_function.h"

namespace {

struct Sample {
  std::string source;
  std::string header = "#pragma once\n#include <cstdint>\nstruct R5900Context;\nclass PS2Runtime;\n";
  size_t functions = 0;
  uint32_t next = fuzz::kWordFunctionStart;

  // Each function at its own start, so that the names differ.
  void add(const std::vector<uint32_t>& words, bool lowMemory) {
    const fuzz::WordFunction f = fuzz::renderWordFunction(words, lowMemory, next);
    next += 0x1000;
    if (f.text.empty()) return;
    source += f.text + "\n";
    header += "void " + f.name + "(uint8_t* rdram, R5900Context* ctx, PS2Runtime *runtime);\n";
    ++functions;
  }
};

// The decode target's input: a flag byte, then little-endian words.
void addCorpusFile(Sample& sample, const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint32_t> words;
  for (size_t at = 1; at + 4 <= bytes.size() && words.size() < 1000; at += 4) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    words.push_back(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
  }
  if (!words.empty()) sample.add(words, bytes[0] & 1);
}

TEST(WordFunctionCompile, RandomWordsCompile) {
  Sample sample;
  std::mt19937 random(31);
  for (int i = 0; i < 80; ++i) {
    std::vector<uint32_t> words(8 + random() % 40);
    for (uint32_t& w : words) w = random();
    sample.add(words, i % 2 == 1);
  }
  if (const char* corpus = std::getenv("TRNSP_WORD_CORPUS")) {
    for (const auto& entry : std::filesystem::directory_iterator(corpus))
      if (entry.is_regular_file() && sample.next < 0x1F0000) addCorpusFile(sample, entry.path());
  }
  ASSERT_GE(sample.functions, 80u);
  for (const auto& compiler : fixture::compilers()) {
    EXPECT_EQ(
        fixture::compileErrors(compiler, sample.source,
                               {{"trnspiled_functions.h", sample.header}, {"trnspiled_stubs.h", "#pragma once\n"}}),
        "")
        << compiler;
  }
}

}  // namespace
