// Builds test bitstreams bit by bit, most significant bit first, and hands
// them out as whole quadwords for the input FIFO.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ipu_test {

class BitWriter {
 public:
  // '0' and '1' are bits; every other character (spaces) is skipped.
  BitWriter& bits(const char* text) {
    for (const char* p = text; *p; ++p) {
      if (*p == '0' || *p == '1') put(*p == '1');
    }
    return *this;
  }
  // The low n bits of v, most significant first (zeros above bit 31).
  BitWriter& value(uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) put(i < 32 && ((v >> i) & 1));
    return *this;
  }
  BitWriter& bytes(const std::vector<uint8_t>& b) {
    for (uint8_t x : b) value(x, 8);
    return *this;
  }
  std::size_t bitCount() const { return count_; }
  // The stream, padded with `fill` to whole quadwords.
  std::vector<uint8_t> quadwords(uint8_t fill = 0) const {
    std::vector<uint8_t> out = bytes_;
    if (count_ % 8) {
      const int used = static_cast<int>(count_ % 8);
      out.back() |= static_cast<uint8_t>(fill & (0xFF >> used));
    }
    while (out.size() % 16) out.push_back(fill);
    return out;
  }

 private:
  void put(bool bit) {
    if (count_ % 8 == 0) bytes_.push_back(0);
    if (bit) bytes_.back() |= static_cast<uint8_t>(0x80 >> (count_ % 8));
    ++count_;
  }
  std::vector<uint8_t> bytes_;
  std::size_t count_ = 0;
};

}  // namespace ipu_test
