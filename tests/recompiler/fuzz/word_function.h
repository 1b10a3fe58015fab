// One guest function made of arbitrary instruction words, taken the way a
// run takes it: the words sit in the code section of an image, decoding
// reads them from there, and the code generator renders the function as a
// file of its own. Shared by the decode target and the test that compiles
// a sample of such functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

constexpr uint32_t kWordFunctionStart = 0x100000;

struct WordFunction {
  std::string name;  // the generated name
  std::string text;  // the generated source; empty when nothing decoded
  size_t decoded = 0;
};

// The function starts at `start` (a multiple of 4 below 0x200000, where
// the image's data section lies); lowMemory: no disassembly kept
// (comments are decoded again).
WordFunction renderWordFunction(const std::vector<uint32_t>& words, bool lowMemory,
                                uint32_t start = kWordFunctionStart);

}  // namespace fuzz
