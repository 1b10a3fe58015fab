/*
 * Checks that output file names can share one folder where case is ignored and device names are
 * reserved. A table fixes what isWindowsDeviceName accepts, and a parameterized test runs lists of
 * names through makeFileNamesDistinct, which edits the list in place and returns one record per
 * renamed file. The result is then checked again with foldedFileName and isWindowsDeviceName, so a
 * wrong expectation cannot hide a clash.
 */
#include "codegen/unique_file_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// What counts is the part before the first dot, without regard to case or trailing spaces, so
// Nul.tar.gz and "CON .cpp" are devices. COM and LPT need exactly one digit after them, and 0 does
// not count.
TEST(UniqueFileNames, WindowsDeviceNames) {
  const std::pair<const char*, bool> cases[] = {
      {"CON", true},           {"con.cpp", true},    {"Nul.tar.gz", true}, {"AUX", true},
      {"prn.h", true},         {"COM1.cpp", true},   {"lpt9", true},       {"CON .cpp", true},
      {"COM0.cpp", false},     {"COM10.cpp", false}, {"LPT.cpp", false},   {"CONSOLE.cpp", false},
      {"CON_0x10.cpp", false}, {"xcon.cpp", false},  {"", false},          {"nul_.cpp", false},
  };
  for (const auto& [name, device] : cases) EXPECT_EQ(isWindowsDeviceName(name), device) << name;
}

// An entry of clashesWith is empty where a name was changed for being a device, as no other name
// is involved.
struct DistinctCase {
  const char* what;
  std::vector<std::string> names;
  std::vector<std::string> taken;
  std::vector<std::string> expected;
  std::vector<std::string> clashesWith;  // per renamed name, in order
};

void PrintTo(const DistinctCase& c, std::ostream* os) { *os << c.what; }

class UniqueFileNamesDistinct : public ::testing::TestWithParam<DistinctCase> {};

TEST_P(UniqueFileNamesDistinct, RenamesOnlyTheClashes) {
  const DistinctCase& c = GetParam();
  // The call overwrites its list, while c.names must keep the originals for the check of wanted.
  std::vector<std::string> names = c.names;
  const std::vector<RenamedFile> renamed = makeFileNamesDistinct(names, c.taken, 40);
  EXPECT_EQ(names, c.expected);
  ASSERT_EQ(renamed.size(), c.clashesWith.size());
  for (size_t i = 0; i < renamed.size(); ++i) {
    EXPECT_EQ(renamed[i].clashesWith, c.clashesWith[i]);
    EXPECT_EQ(renamed[i].given, names[renamed[i].index]);
    EXPECT_EQ(renamed[i].wanted, c.names[renamed[i].index]);
  }
  // The promise itself: no two names (nor a name and a taken one) fold alike.
  std::vector<std::string> folded;
  // Taken names go in first, and each name is counted before it is added; the other way round it
  // would always find itself.
  for (const std::string& n : c.taken) folded.push_back(foldedFileName(n));
  for (const std::string& n : names) {
    EXPECT_EQ(std::count(folded.begin(), folded.end(), foldedFileName(n)), 0) << n;
    EXPECT_FALSE(isWindowsDeviceName(n)) << n;
    EXPECT_LE(n.size(), 40u) << n;
    folded.push_back(foldedFileName(n));
  }
}

// In numberTakenToo, F.cpp becomes F_2.cpp, which clashes with the given f_2.cpp and turns that
// into f_2_2.cpp. For F.CPP the number 2 is used up, so it gets 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, UniqueFileNamesDistinct,
    ::testing::Values(
        DistinctCase{"distinctStayAlone", {"a_0x10.cpp", "b_0x14.cpp"}, {}, {"a_0x10.cpp", "b_0x14.cpp"}, {}},
        DistinctCase{"caseOnly",
                     {"entry_100018_0x100030.cpp", "ENTRY_100018_0x100030.cpp"},
                     {},
                     {"entry_100018_0x100030.cpp", "ENTRY_100018_0x100030_2.cpp"},
                     {"entry_100018_0x100030.cpp"}},
        DistinctCase{"numberTakenToo",
                     {"f.cpp", "F.cpp", "f_2.cpp", "F.CPP"},
                     {},
                     {"f.cpp", "F_2.cpp", "f_2_2.cpp", "F_3.CPP"},
                     {"f.cpp", "F_2.cpp", "f.cpp"}},
        DistinctCase{"fixedFiles",
                     {"Register_Functions.cpp"},
                     {"register_functions.cpp"},
                     {"Register_Functions_2.cpp"},
                     {"register_functions.cpp"}},
        DistinctCase{"device", {"CON.cpp", "nul"}, {}, {"CON_2.cpp", "nul_2"}, {"", ""}},
        // The number survives shortening; the address part stays whole.
        DistinctCase{"shortened",
                     {"aaaaaaaaaaaaaaaaaaaaaaaaaaa_0x100030.cpp", "AAAAAAAAAAAAAAAAAAAAAAAAAAA_0x100030.cpp"},
                     {},
                     {"aaaaaaaaaaaaaaaaaaaaaaaaaaa_0x100030.cpp", "AAAAAAAAAAAAAAAAAAAAAAAAA_0x100030_2.cpp"},
                     {"aaaaaaaaaaaaaaaaaaaaaaaaaaa_0x100030.cpp"}}),
    [](const ::testing::TestParamInfo<DistinctCase>& info) { return std::string(info.param.what); });

}  // namespace
