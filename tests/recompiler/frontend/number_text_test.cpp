/*
 * Holds the guest-number reader to three measures: strtoull for texts it accepts, fixed error
 * texts for those it refuses, and standard exceptions for the throwing form. The plain form hands
 * back success or failure in its result; the throwing form turns the same kinds of failure into
 * exceptions.
 */
#include "frontend/number_text.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The C library reads these texts with 64 bits; within 32 bits of magnitude
// its low word and end position are what the guest-number reader must give.
TEST(NumberText, AgreesWithCLibraryWithin32Bits) {
  const std::vector<std::string> texts = {
      "0",
      "17",
      "0x1000",
      "0X1F",
      "017",
      "08",
      "0x",
      "0xg",
      " \t42",
      "+5",
      "-1",
      "-0x10",
      "4294967295",
      "0xFFFFFFFF",
      "037777777777",
      "12abc",
      "0x1_000",
      "  -4294967295",
      "0x00000000000000001",
      "00",
      "1e5",
      "0x10 ",
  };
  for (const std::string& text : texts) {
    // strtoull sets errno on failure but never clears it, so a value left from earlier would fail
    // the check below.
    errno = 0;
    char* end = nullptr;
    const unsigned long long wide = std::strtoull(text.c_str(), &end, 0);
    ASSERT_EQ(errno, 0) << text;
    const NumberText number = readGuestNumber(text);
    ASSERT_TRUE(number.ok) << text;
    // The cast keeps the low word of a negated 64-bit value: "-1" gives 0xFFFFFFFF and "
    // -4294967295" gives 1.
    EXPECT_EQ(number.value, static_cast<uint32_t>(wide)) << text;
    // The length counts leading blanks, sign and prefix, and stops at the first unusable
    // character: "08" and "0x" both end after one character, with value 0.
    EXPECT_EQ(number.length, static_cast<size_t>(end - text.c_str())) << text;
  }
}

TEST(NumberText, FailuresCarryTheirTexts) {
  struct Case {
    std::string text;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"", kInvalidNumberText},
      {"abc", kInvalidNumberText},
      {"  ", kInvalidNumberText},
      {"-", kInvalidNumberText},
      {"@0x10", kInvalidNumberText},
      {"4294967296", kNumberOutOfRange},
      {"0x100000000", kNumberOutOfRange},
      {"-4294967296", kNumberOutOfRange},
      {"99999999999999999999999", kNumberOutOfRange},
  };
  for (const Case& c : cases) {
    const NumberText number = readGuestNumber(c.text);
    EXPECT_FALSE(number.ok) << c.text;
    EXPECT_STREQ(number.error, c.error) << c.text;
  }
}

TEST(NumberText, ThrowingFormUsesStandardExceptionTypes) {
  // Text after the number is no error here: reading stops at the first z.
  EXPECT_EQ(guestNumberOrThrow("0x1234zz"), 0x1234u);
  try {
    guestNumberOrThrow("zz");
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "invalid stoul argument");
  }
  try {
    guestNumberOrThrow("0x1FFFFFFFF");
    FAIL() << "no exception";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "stoul argument out of range");
  }
}

}  // namespace
