#include "command_line.h"

#include <gtest/gtest.h>

TEST(CommandLine, OptionsInAnyCaseAfterTheProgram) {
  const Arguments args = {L"--check", L"x", L"--REBUILD", L"--No-Start"};
  EXPECT_TRUE(hasOption(args, L"--rebuild"));
  EXPECT_TRUE(hasOption(args, L"--no-start"));
  EXPECT_FALSE(hasOption(args, L"--check"));  // the program name is not an option
  EXPECT_FALSE(hasOption(args, L"--rebuil"));
  EXPECT_FALSE(sameOption(L"--r\u00C9build", L"--r\u00E9build"));  // only ASCII letters fold
}

TEST(CommandLine, ValueAfterTheLastOccurrence) {
  struct Case {
    Arguments args;
    const wchar_t* value;
  } cases[] = {
      {{L"p", L"--check", L"--report", L"a.txt"}, L"a.txt"},
      {{L"p", L"--REPORT", L"a.txt", L"--report", L"b.txt"}, L"b.txt"},
      {{L"p", L"--check", L"--report"}, L""},  // last argument: no value
      {{L"p", L"--report", L"a.txt", L"--report"}, L"a.txt"},
      {{L"p"}, L""},
      {{L"--report", L"a.txt"}, L""},  // the program itself is not scanned
  };
  for (const Case& c : cases) EXPECT_EQ(commandLineValue(c.args, L"--report"), c.value);
}
