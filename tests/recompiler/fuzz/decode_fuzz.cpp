// Arbitrary instruction words as one guest function, through decoding and
// the code generator (word_function.h). Nothing may throw or fault, and the
// text defines the function under its generated name. Whether such text
// compiles is checked outside the fuzzer loop, for a sample
// (word_function_compile_test.cpp).
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "word_function.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool lowMemory = data[0] & 1;
  std::vector<uint32_t> words;
  for (size_t at = 1; at + 4 <= size; at += 4)
    words.push_back(uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
                    uint32_t(data[at + 3]) << 24);
  if (words.empty()) return 0;
  const fuzz::WordFunction rendered = fuzz::renderWordFunction(words, lowMemory);
  fuzz::check(rendered.decoded == words.size(), "a word of the code section was not decoded");
  fuzz::check(rendered.text.find("void " + rendered.name + "(") != std::string::npos,
              "the text does not define the function");
  return 0;
}
