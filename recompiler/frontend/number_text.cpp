/*
 * Turns number text into a 32-bit guest value in one scan from left to right: white space, sign,
 * base, digits. The scan reports failure through its result; the throwing form wraps it and picks
 * the exception type from the error.
 */
#include "frontend/number_text.h"

#include <stdexcept>

namespace {

bool isCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // Above every base in use, so a character that is no digit ends the number.
  return 99;
}

}  // namespace

NumberText readGuestNumber(std::string_view text) {
  NumberText result;
  std::size_t pos = 0;
  while (pos < text.size() && isCSpace(text[pos])) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }

  unsigned base = 10;
  if (pos < text.size() && text[pos] == '0') {
    // "0x" counts as a prefix only when a hexadecimal digit follows;
    // otherwise the "0" alone is the number, as the C library reads it.
    if (pos + 2 < text.size() && (text[pos + 1] == 'x' || text[pos + 1] == 'X') && digitValue(text[pos + 2]) < 16) {
      base = 16;
      pos += 2;
    } else {
      // The zero stays unread and counts as the first digit: "08" gives 0 with length 1.
      base = 8;
    }
  }

  const std::size_t firstDigit = pos;
  uint64_t magnitude = 0;
  bool overflow = false;
  while (pos < text.size()) {
    const int digit = digitValue(text[pos]);
    if (digit >= static_cast<int>(base)) break;
    magnitude = magnitude * base + static_cast<unsigned>(digit);
    // The range is checked before the sign is applied, so "-4294967296" fails while "-1" becomes
    // 0xFFFFFFFF.
    if (magnitude > 0xFFFFFFFFull) {
      overflow = true;
      magnitude = 0xFFFFFFFFull + 1;  // keep it bounded while the digits run on
    }
    ++pos;
  }

  if (pos == firstDigit) {
    result.error = kInvalidNumberText;
    return result;
  }
  if (overflow) {
    result.error = kNumberOutOfRange;
    return result;
  }
  uint32_t value = static_cast<uint32_t>(magnitude);
  if (negative) value = static_cast<uint32_t>(0u - value);
  result.ok = true;
  result.value = value;
  result.length = pos;
  return result;
}

uint32_t guestNumberOrThrow(std::string_view text) {
  const NumberText number = readGuestNumber(text);
  if (number.ok) return number.value;
  // This compares pointers, not characters; it holds because the scan stores this same constant.
  if (number.error == kNumberOutOfRange) throw std::out_of_range(kNumberOutOfRange);
  throw std::invalid_argument(kInvalidNumberText);
}
