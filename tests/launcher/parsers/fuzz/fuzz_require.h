// What the launcher's fuzz targets check beyond the sanitizers: a broken
// promise of a reader aborts the run, so that libFuzzer keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

inline void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

// Well-formed UTF-8 by the table of well-formed byte sequences (Unicode,
// chapter 3): each lead byte with the range its second byte must lie in.
inline bool isWellFormedUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char b = at(0);
    std::size_t n;
    unsigned char low = 0x80, high = 0xBF;  // of the second byte
    if (b <= 0x7F)
      n = 1;
    else if (b >= 0xC2 && b <= 0xDF)
      n = 2;
    else if (b == 0xE0)
      n = 3, low = 0xA0;
    else if (b >= 0xE1 && b <= 0xEC)
      n = 3;
    else if (b == 0xED)
      n = 3, high = 0x9F;
    else if (b >= 0xEE && b <= 0xEF)
      n = 3;
    else if (b == 0xF0)
      n = 4, low = 0x90;
    else if (b >= 0xF1 && b <= 0xF3)
      n = 4;
    else if (b == 0xF4)
      n = 4, high = 0x8F;
    else
      return false;
    if (text.size() - i < n) return false;
    if (n > 1 && (at(1) < low || at(1) > high)) return false;
    for (std::size_t k = 2; k < n; ++k)
      if (at(k) < 0x80 || at(k) > 0xBF) return false;
    i += n;
  }
  return true;
}
