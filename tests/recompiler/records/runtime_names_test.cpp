#include "records/runtime_names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// FNV-1a over the names joined by line feeds. The expected digests were
// computed with python3 from the published handler lists, so a dropped,
// misspelt or reordered entry shows here.
template <size_t N>
uint64_t digestOf(const std::array<std::string_view, N>& table) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < N; ++i) {
    std::string piece = (i ? "\n" : "") + std::string(table[i]);
    for (unsigned char c : piece) {
      hash ^= c;
      hash *= 0x100000001b3ull;
    }
  }
  return hash;
}

TEST(RuntimeNames, TablesHoldTheHandlerListsInOrder) {
  EXPECT_EQ(digestOf(kSyscallNames), 0xda87997be5353456ull);
  EXPECT_EQ(digestOf(kStubNames), 0x5f4552ca4c02ff4bull);
  EXPECT_EQ(kSyscallNames.front(), "FlushCache");
  EXPECT_EQ(kSyscallNames.back(), "RegisterExitHandler");
  EXPECT_EQ(kStubNames.front(), "ret0");
  EXPECT_EQ(kStubNames.back(), "sceWrite");
}

struct ClassifyCase {
  const char* name;
  int kind;
};

TEST(RuntimeNames, ClassifyPrefersKernelCalls) {
  const ClassifyCase cases[] = {
      {"FlushCache", kRuntimeNameSyscall},
      {"_FlushCache", kRuntimeNameSyscall},
      {"malloc", kRuntimeNameStub},
      {"_malloc", kRuntimeNameStub},
      // Names in both tables are kernel calls.
      {"sceSifLoadModule", kRuntimeNameSyscall},
      {"sceSifLoadElf", kRuntimeNameSyscall},
      {"sceSifLoadElfPart", kRuntimeNameSyscall},
      {"sceSifLoadModuleBuffer", kRuntimeNameSyscall},
      {"sceSifSendCmd", kRuntimeNameSyscall},
      {"sceSifInitRpc", kRuntimeNameStub},
      {"notARuntimeHandler", kRuntimeNameUnknown},
      {"flushcache", kRuntimeNameUnknown},  // case matters
      {"", kRuntimeNameUnknown},
  };
  for (const ClassifyCase& c : cases) {
    EXPECT_EQ(classifyRuntimeName(c.name), c.kind) << c.name;
    EXPECT_EQ(isRuntimeStubName(c.name), !findStubName(c.name).empty()) << c.name;
  }
  EXPECT_TRUE(isRuntimeStubName("sceSifLoadModule"));
  EXPECT_FALSE(isRuntimeStubName("FlushCache"));
}

struct LookupCase {
  const char* name;
  const char* stub;     // expected findStubName, "" for none
  const char* syscall;  // expected findSyscallName, "" for none
};

TEST(RuntimeNames, OneLeadingUnderscoreMoreOrLess) {
  const LookupCase cases[] = {
      {"malloc", "malloc", ""},
      {"_malloc", "malloc", ""},
      {"__malloc", "", ""},           // two underscores too many
      {"__divdi3", "__divdi3", ""},   // exact
      {"___divdi3", "__divdi3", ""},  // one more
      {"_divdi3", "", ""},            // one fewer is never tried with one added
      {"divdi3", "", ""},             // two fewer
      {"_malloc_lock", "", ""},       // the entry has two underscores
      {"_FlushCache", "", "FlushCache"},
      {"_iFlushCache", "", "iFlushCache"},
      {"iFlushCache", "", "iFlushCache"},
      {"_", "", ""},
      {"", "", ""},
      {"MALLOC", "", ""},
  };
  for (const LookupCase& c : cases) {
    EXPECT_EQ(findStubName(c.name), c.stub) << c.name;
    EXPECT_EQ(findSyscallName(c.name), c.syscall) << c.name;
  }
}

TEST(RuntimeNames, ResultIsTheTableSpelling) {
  // No entry of the two built-in tables begins with a single underscore,
  // so the "one underscore more" direction needs a table of its own.
  const std::array<std::string_view, 3> table = {"_start", "main", "__libc"};
  EXPECT_EQ(findNameInTable("start", table), "_start");
  EXPECT_EQ(findNameInTable("_start", table), "_start");
  EXPECT_EQ(findNameInTable("__start", table), "_start");
  EXPECT_EQ(findNameInTable("_main", table), "main");
  EXPECT_EQ(findNameInTable("libc", table), "");
  EXPECT_EQ(findNameInTable("_libc", table), "");  // never one more on top of a leading one
  // The returned view points into the table, not at the caller's text.
  EXPECT_EQ(findNameInTable("start", table).data(), table[0].data());
}

}  // namespace
