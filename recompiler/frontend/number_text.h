#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Guest numbers written as text (configuration addresses, patch words) are
// read the way the C library's unsigned conversion with base 0 reads them,
// but always within 32 bits, whatever the host's `unsigned long` is:
//   optional white space, optional sign, then "0x"/"0X" hexadecimal, a
//   leading "0" octal, else decimal; a minus sign negates modulo 2^32.
// Text that starts with no digit fails with kInvalidNumberText, a value
// above 0xFFFFFFFF with kNumberOutOfRange.
inline constexpr const char* kInvalidNumberText = "invalid stoul argument";
inline constexpr const char* kNumberOutOfRange = "stoul argument out of range";

struct NumberText {
  bool ok = false;
  uint32_t value = 0;
  std::size_t length = 0;       // characters consumed, white space and sign included
  const char* error = nullptr;  // one of the two texts above when !ok
};

// Reads the number at the start of `text`; characters after it are left
// for the caller to judge.
NumberText readGuestNumber(std::string_view text);

// As readGuestNumber, text after the number ignored; throws
// std::invalid_argument or std::out_of_range carrying the texts above.
uint32_t guestNumberOrThrow(std::string_view text);
