#include "text_utf.h"

#include <gtest/gtest.h>

TEST(Trim, TableOfCases) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"\r\n", ""},       {" \t a b \t\r\n", "a b"},
      {"\n x", "\n x"},  // a leading line feed and the blank after it stay
      {"", ""},           {"\t\t", ""},
      {"value", "value"}, {"a\r\n\r\n", "a"},
      {"\r a", "\r a"},
  };
  for (const Case& c : cases) EXPECT_EQ(trim(c.in), c.out) << '"' << c.in << '"';
}

TEST(ToLower, ChangesOnlyAsciiCapitals) {
  EXPECT_EQ(toLower("ABCXYZ abc-09@[`{"), "abcxyz abc-09@[`{");
  // "ÄÖ" in UTF-8 keeps every byte above 127.
  const std::string umlauts = "\xC3\x84\xC3\x96Q";
  EXPECT_EQ(toLower(umlauts), "\xC3\x84\xC3\x96q");
}

TEST(FormatMinutes, RoundsToSeconds) {
  struct Case {
    double seconds;
    const wchar_t* text;
  } cases[] = {{0, L"0:00"},       {59.4, L"0:59"},  {59.5, L"1:00"},    {754.2, L"12:34"},
               {3599.6, L"60:00"}, {3600, L"60:00"}, {7322.0, L"122:02"}};
  for (const Case& c : cases) EXPECT_EQ(formatMinutes(c.seconds), c.text) << c.seconds;
}

TEST(Utf, RoundTripsAndKnownBytes) {
  EXPECT_EQ(toUtf8(L""), "");
  EXPECT_EQ(fromUtf8(""), L"");
  // U+00DC, U+6E38 and a character outside the basic plane (surrogate pair).
  const std::wstring wide = L"\u00DC \u6E38 \U0001F3AE";
  const std::string utf8 = "\xC3\x9C \xE6\xB8\xB8 \xF0\x9F\x8E\xAE";
  EXPECT_EQ(toUtf8(wide), utf8);
  EXPECT_EQ(fromUtf8(utf8), wide);
  // Invalid UTF-8 is converted, not rejected: the bad byte becomes U+FFFD.
  EXPECT_EQ(fromUtf8("a\xFFz"), L"a\uFFFDz");
}
