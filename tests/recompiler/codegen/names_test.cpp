/*
 * Table-driven checks of how guest symbol names turn into C++ identifiers, generated function
 * names, output file names and comment text. The steps build on each other: characters an
 * identifier can't hold become underscores, reserved names gain a prefix, an address is appended,
 * and the result, cut when too long, names the output file. Expected strings are pinned exactly,
 * so changing one rule can also shift the results of the steps after it. The tests share no state
 * and need no order.
 */
#include "codegen/names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SanitizeCase {
  std::string guest;
  std::string functionName;
  std::string symbolName;
};

// Once bad characters are underscores, a name with a leading underscore gets "ps2" straight before
// it as a symbol. As a function it gets "ps2_", and just when a second underscore or a capital
// follows. So "--" becomes "__", then "ps2__" as a symbol and "ps2___" as a function, while
// "_start" stays as it is for a function.
TEST(NamesSanitize, FunctionAndSymbolSanitizersDifferOnlyInLeadingUnderscore) {
  const SanitizeCase cases[] = {
      {"_start", "_start", "ps2_start"},
      {"_Init", "ps2__Init", "ps2_Init"},
      {"__main", "ps2___main", "ps2__main"},
      {"_", "_", "ps2_"},
      {"1abc", "_1abc", "ps2_1abc"},
      {"3d_draw", "_3d_draw", "ps2_3d_draw"},
      {"main", "ps2_main", "ps2_main"},
      {"Main", "Main", "Main"},
      {"MAIN", "MAIN", "MAIN"},
      {"new", "ps2_new", "ps2_new"},
      {"xor_eq", "ps2_xor_eq", "ps2_xor_eq"},
      {"co_await", "ps2_co_await", "ps2_co_await"},
      {"printf", "printf", "printf"},
      {"--", "ps2___", "ps2__"},
      {"", "", ""},
      {"foo::bar(int)", "foo__bar_int_", "foo__bar_int_"},
      {"na\xC3\xAFve", "na__ve", "na__ve"},  // two UTF-8 bytes, two underscores
      {"a b\nc", "a_b_c", "a_b_c"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sanitizeFunctionName(c.guest), c.functionName) << c.guest;
    EXPECT_EQ(sanitizeSymbolName(c.guest), c.symbolName) << c.guest;
  }
}

// "main" is not in the list although both sanitizers prefix it, so its prefix can't come from this
// lookup alone.
TEST(NamesSanitize, ReservedWordsAreExactAndCaseSensitive) {
  EXPECT_TRUE(isReservedWord("alignas"));
  EXPECT_TRUE(isReservedWord("xor_eq"));
  EXPECT_TRUE(isReservedWord("char8_t"));
  EXPECT_FALSE(isReservedWord("main"));
  EXPECT_FALSE(isReservedWord("Class"));
  EXPECT_FALSE(isReservedWord("override"));  // a contextual word, a valid identifier
  EXPECT_FALSE(isReservedWord(""));
}

struct OutputNameCase {
  std::string guest;
  uint32_t start;
  uint32_t end;
  std::string expected;
};

TEST(NamesOutput, GeneratedNameAppendsTheAddress) {
  const OutputNameCase cases[] = {
      {"main", 0x100008, 0x100100, "ps2_main_0x100008"},
      {"new", 0x200000, 0x200010, "ps2_new_0x200000"},
      {"printf", 0x12a40, 0x12b00, "printf_0x12a40"},
      {"", 0x1000f0, 0x100100, "func_0x1000f0"},
      {"??", 0x1000f0, 0x100100, "ps2____0x1000f0"},
      // A synthesized entry function carries its end; the same name at
      // another start is an ordinary name.
      {"entry_1a2b0", 0x1a2b0, 0x1a300, "entry_1a2b0_0x1a300"},
      {"entry_1a2b0", 0x1a000, 0x1a300, "entry_1a2b0_0x1a000"},
      {"entry_1A2B0", 0x1a2b0, 0x1a300, "entry_1A2B0_0x1a2b0"},
  };
  for (const auto& c : cases) EXPECT_EQ(outputFunctionName(c.guest, c.start, c.end), c.expected) << c.guest;
}

// Two functions never share a generated name: the "entry_" rule's end
// address can be another function's start, and then the function it named
// is named by its start. Without a clash the rule holds.
TEST(NamesOutput, DistinctNames) {
  struct Case {
    std::vector<Function> functions;
    std::vector<std::string> names;  // in function order
    size_t renamed;
  };
  // In the first case the entry rule wants the end, 0x100014, for the function at 0x100000, but
  // the second function has the same name and starts there. In the last case 0x100050 is also both
  // an end and a start, yet the names differ, so nothing is renamed.
  const std::vector<Case> cases = {
      {{{"entry_100000", 0x100000, 0x100014}, {"entry_100000", 0x100014, 0x100040}},
       {"entry_100000_0x100000", "entry_100000_0x100014"},
       1},
      // In any order, the function the rule named gives way.
      {{{"entry_100000", 0x100014, 0x100040}, {"entry_100000", 0x100000, 0x100014}},
       {"entry_100000_0x100014", "entry_100000_0x100000"},
       1},
      {{{"entry_100040", 0x100040, 0x100050}, {"helper", 0x100050, 0x100060}, {"", 0x100060, 0x100070}},
       {"entry_100040_0x100050", "helper_0x100050", "func_0x100060"},
       0},
  };
  for (const Case& c : cases) {
    std::vector<const Function*> list;
    for (const Function& f : c.functions) list.push_back(&f);
    std::vector<RenamedFunction> renamed;
    const auto names = distinctOutputNames(list, &renamed);
    std::vector<std::string> got;
    // The result is keyed by start address, so the functions of a case need distinct starts.
    for (const Function& f : c.functions) got.push_back(names.at(f.start));
    EXPECT_EQ(got, c.names);
    ASSERT_EQ(renamed.size(), c.renamed);
    if (c.renamed == 1) {
      EXPECT_EQ(renamed[0].start, 0x100000u);
      EXPECT_EQ(renamed[0].other, 0x100014u);
      EXPECT_EQ(renamed[0].wanted, "entry_100000_0x100014");
      EXPECT_EQ(renamed[0].given, "entry_100000_0x100000");
    }
  }
}

// The limit counts the extension: 87 letters, 9 characters of "_0x100008" and 4 of ".cpp" make
// 100. The cut falls before the address because that part keeps shortened names distinct.
TEST(NamesFile, LongNamesKeepTheirAddressPart) {
  const std::string longName = std::string(111, 'a') + "_0x100008";  // 120 characters
  const std::string fitted = fitFileName(longName, ".cpp", 100);
  EXPECT_EQ(fitted.size(), 100u);
  EXPECT_EQ(fitted, std::string(87, 'a') + "_0x100008.cpp");

  const std::string exact(96, 'b');
  EXPECT_EQ(fitFileName(exact, ".cpp", 100), exact + ".cpp");
  EXPECT_EQ(fitFileName(exact + "c", ".cpp", 100), std::string(96, 'b') + ".cpp");  // no address part: cut
  // A limit of 0 means no limit.
  EXPECT_EQ(fitFileName(longName, ".cpp", 0), longName + ".cpp");
  // The last "_0x" is the address part.
  EXPECT_EQ(fitFileName(std::string(50, 'x') + "_0xdead" + std::string(50, 'y') + "_0x10", ".cpp", 20),
            std::string(11, 'x') + "_0x10.cpp");
}

TEST(NamesFile, FileNameOfAFunction) {
  EXPECT_EQ(functionFileName("printf_0x12a40", "printf", 0x12a40), "printf_0x12a40.cpp");
  // Without a generated name the address is appended unless already there.
  EXPECT_EQ(functionFileName("", "printf", 0x12a40), "printf_0x12a40.cpp");
  EXPECT_EQ(functionFileName("", "printf_0x12a40", 0x12a40), "printf_0x12a40.cpp");
  // The fallback "func_12a40" lacks the "_0x" form of the address, so the suffix is still
  // appended.
  EXPECT_EQ(functionFileName("", "", 0x12a40), "func_12a40_0x12a40.cpp");
  // A given generated name is sanitized for the file system but gets no address.
  EXPECT_EQ(functionFileName("a|b", "", 0x10), "a_b.cpp");

  Function f;
  f.name = "main";
  f.start = 0x100008;
  f.end = 0x100100;
  EXPECT_EQ(outputFunctionName(f), "ps2_main_0x100008");
  EXPECT_EQ(functionOutputPath(f, {{0x100008, outputFunctionName(f)}}, "out"), "out/ps2_main_0x100008.cpp");
  EXPECT_EQ(functionOutputPath(f, {}, "out"), "out/ps2_main_0x100008.cpp");
}

// A newline would end a line comment and let the rest of the name compile as code. A backslash at
// the end would splice the next line into the comment, and GCC does so even with spaces after it,
// hence the case with trailing blanks. A backslash inside the name is harmless and stays.
TEST(NamesComment, ControlCharactersCannotEndOrContinueAComment) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain_name", "plain_name"},
      {"evil\n#include <cstdlib>\nint x = ", "evil?#include <cstdlib>?int x = "},
      {"cr\rtab\tdel\x7f", "cr?tab?del?"},
      {"ends\\", "ends?"},
      {"ends\\  ", "ends?  "},
      {"mid\\dle", "mid\\dle"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(commentText(in), out);
}

}  // namespace
