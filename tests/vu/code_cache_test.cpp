// The executable code cache: reservation, the recompilers' offsets and the
// guard pages.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "common/assertion.h"
#include "vu/code_cache.h"
#include "scripted_assertion_prompt.h"

namespace {

using scripted::answer;
using scripted::prompts;
using scripted::promptText;

class ZorvuCodeCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    forgetCodeCacheForTesting();
    setCodeRegionAllocatorForTesting(nullptr);
    setAssertionPrompt(scripted::prompt);
    prompts = 0;
  }
  void TearDown() override {
    forgetCodeCacheForTesting();
    setAssertionPrompt(nullptr);
  }
};

TEST_F(ZorvuCodeCacheTest, ReservedCacheRunsCodeAndMapsTheRecompilersOffsets) {
  std::string error;
  ASSERT_TRUE(reserveCodeCache(kCodeCacheSize, &error)) << error;
  u8* base = codeCacheBase();
  ASSERT_NE(base, nullptr);
  EXPECT_TRUE(reserveCodeCache(16, &error));  // once reserved, stays
  EXPECT_EQ(codeCacheBase(), base);

  // mov eax, 42; ret -- at the far end of the cache (before its guard page)
  // as well as at its start.
  const u8 code[] = {0xB8, 0x2A, 0x00, 0x00, 0x00, 0xC3};
  for (u8* at : {base, base + kCodeCacheSize - codeCacheGuardBytes() - 64}) {
    std::memcpy(at, code, sizeof(code));
    EXPECT_EQ(reinterpret_cast<int (*)()>(at)(), 42);
  }

  EXPECT_EQ(ZorvuSysMemory::GetCodePtr(0x7000000), base);
  EXPECT_EQ(ZorvuSysMemory::GetCodePtr(0xB000000), base + 0x4000000);
  EXPECT_EQ(ZorvuSysMemory::GetCodePtr(0xF000000), base + 0x8000000);
  EXPECT_EQ(prompts, 0);
}

// The last page of each unit's half: code or data running past a unit's end
// faults there instead of landing on the other unit's routines.
TEST_F(ZorvuCodeCacheTest, LastPageOfEachHalfIsAGuard) {
  std::string error;
  ASSERT_TRUE(reserveCodeCache(kCodeCacheSize, &error)) << error;
  u8* base = codeCacheBase();
  const size_t guard = codeCacheGuardBytes();
  ASSERT_GT(guard, 0u);
  u8* vu0End = ZorvuSysMemory::GetCodePtr(0xB000000);
  u8* vu1End = ZorvuSysMemory::GetCodePtr(0xF000000);
  // The bytes before each guard and the first byte of VU1's half are usable.
  for (u8* at : {vu0End - guard - 1, vu0End, vu1End - guard - 1}) {
    *at = 0xC3;
    EXPECT_EQ(*at, 0xC3);
  }
#if defined(_WIN32)
  for (u8* end : {vu0End, vu1End}) {
    MEMORY_BASIC_INFORMATION info;
    ASSERT_NE(VirtualQuery(end - 1, &info, sizeof(info)), 0u);
    EXPECT_EQ(info.Protect, static_cast<DWORD>(PAGE_NOACCESS));
    EXPECT_EQ(static_cast<u8*>(info.BaseAddress), end - guard);
  }
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(*static_cast<volatile u8*>(vu0End - guard) = 1, "");
  EXPECT_DEATH(*static_cast<volatile u8*>(vu0End - 1) = 1, "");
  EXPECT_DEATH(*static_cast<volatile u8*>(vu1End - 1) = 1, "");
#endif
  EXPECT_EQ(base + kCodeCacheSize, vu1End);
}

TEST_F(ZorvuCodeCacheTest, OffsetOutsideTheCacheIsReportedAndRefused) {
  std::string error;
  ASSERT_TRUE(reserveCodeCache(kCodeCacheSize, &error)) << error;
  answer = AssertionChoice::Ignore;
  for (u32 offset : {0x6FFFFFFu, 0xF000001u, 0u}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(ZorvuSysMemory::GetCodePtr(offset), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "external/zorvu/shim/ZorvuShims:125: assertion failed in function "
              "ZorvuSysMemory::GetCodePtr: zorvu only provides microVU0/microVU1 code memory\n");
  }
  EXPECT_EQ(prompts, 3);
  EXPECT_EQ(promptText,
            "Assertion failed in function ZorvuSysMemory::GetCodePtr "
            "(external/zorvu/shim/ZorvuShims:125):\n\nzorvu only provides microVU0/microVU1 code "
            "memory\n\nPress Abort to exit, Retry to break to debugger, or Ignore to attempt to "
            "continue.");
}

TEST_F(ZorvuCodeCacheTest, SystemRefusalGivesTheTextWithTheSystemsCode) {
  std::string error;
  // More address space than any system hands out.
  EXPECT_FALSE(reserveCodeCache(size_t{1} << 62, &error));
  EXPECT_EQ(codeCacheBase(), nullptr);
#if defined(_WIN32)
  EXPECT_TRUE(
      std::regex_match(error, std::regex(R"(VirtualAlloc of the microVU code cache failed \(error [1-9][0-9]*\))")))
      << error;
#else
  EXPECT_EQ(error, "VirtualAlloc of the microVU code cache failed (error 12)");  // ENOMEM
#endif
  // A later call tries again.
  EXPECT_TRUE(reserveCodeCache(kCodeCacheSize, &error));
}

}  // namespace
