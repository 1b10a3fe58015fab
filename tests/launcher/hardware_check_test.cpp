/*
 * Feeds invented probe results to the functions that judge a PC and checks the text, level and
 * advice that come back. Level 0 is fine, 1 a warning and 2 a problem. Because the probes are
 * plain data, the outcome does not depend on the machine running the tests, and limits can be
 * tried exactly at their edge and one step below. The last test takes finished items on to the
 * report, the short note, the bytes of the report file and the heading.
 */
#include "hardware_check.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr uint64_t kGiB = 1ull << 30;
// Bits of ECX from CPUID leaf 1; AVX2 below is a bit of EBX from leaf 7, so the two sets must not
// be mixed.
constexpr uint32_t kSse41 = 1u << 19, kFma = 1u << 12, kOsxsave = 1u << 27, kAvx = 1u << 28;
constexpr uint32_t kAvx2 = 1u << 5;

// Passes every processor check with the default 8 threads. Tests take a copy and spoil one field,
// so a change of level can be traced to that field.
CpuProbe modernCpu(uint32_t threads = 8) {
  CpuProbe cpu;
  cpu.maxBasicLeaf = 0x16;
  cpu.maxExtendedLeaf = 0x80000008u;
  // Copies 27 characters without a NUL. The blanks at both ends have to be gone from the detail
  // text.
  std::memcpy(cpu.brand, "  Test CPU 9000 @ 3.0GHz   ", 27);
  cpu.leaf1Ecx = kSse41 | kFma | kOsxsave | kAvx;
  cpu.leaf7Ebx = kAvx2;
  // Bits 0 to 2: the system saves x87, SSE and YMM state. The value 0x3 further down lacks the YMM
  // bit, and AVX is then unusable whatever the processor offers.
  cpu.xcr0 = 0x7;
  cpu.threads = threads;
  return cpu;
}

}  // namespace

TEST(HardwareCheck, WindowsVersions) {
  // Windows 11 still reports version 10.0, so only the build number tells them apart: 22000 is the
  // first that counts as 11.
  struct Case {
    WindowsVersion v;
    const wchar_t* detail;
    int level;
  } cases[] = {
      {{10, 0, 22000}, L"Windows 11, build 22000, 64-bit", 0},
      {{10, 0, 21999}, L"Windows 10, build 21999, 64-bit", 0},
      {{6, 3, 9600}, L"older than Windows 10", 2},
      {{0, 0, 0}, L"older than Windows 10", 2},  // RtlGetVersion not found
  };
  for (const Case& c : cases) {
    const HardwareItem item = windowsItem(c.v);
    EXPECT_EQ(item.detail, c.detail);
    EXPECT_EQ(item.level, c.level);
    // Advice is there exactly when something is wrong.
    EXPECT_EQ(item.advice.empty(), c.level == 0);
  }
}

TEST(HardwareCheck, ProcessorFeatures) {
  const std::wstring noAvx2 = L"the port needs a processor with AVX2 (most made since 2013)";
  // The thread limit lies at four: two threads warn, four do not.
  struct Case {
    const char* what;
    CpuProbe cpu;
    const wchar_t* detail;
    int level;
  } cases[] = {
      {"modern", modernCpu(), L"Test CPU 9000 @ 3.0GHz, 8 threads, SSE4.1, AVX2", 0},
      {"two threads", modernCpu(2), L"Test CPU 9000 @ 3.0GHz, 2 threads, SSE4.1, AVX2", 1},
      {"four threads", modernCpu(4), L"Test CPU 9000 @ 3.0GHz, 4 threads, SSE4.1, AVX2", 0},
  };
  for (const Case& c : cases) {
    const HardwareItem item = processorItem(c.cpu);
    EXPECT_EQ(item.detail, c.detail) << c.what;
    EXPECT_EQ(item.level, c.level) << c.what;
  }
  EXPECT_EQ(processorItem(modernCpu(2)).advice,
            L"fewer than 4 threads: the game runs its own threads beside the graphics, so expect slowdowns");

  // Each missing piece of AVX2 support drops to AVX or nothing, a problem.
  struct Broken {
    // AVX2 is named only if FMA, leaf 7, its own bit and the saved YMM state are all there.
    // Without the first three plain AVX remains; without YMM state or OSXSAVE that goes too.
    // Lacking SSE4.1 still names AVX2, yet is a problem with the same advice.
    const char* what;
    void (*breakIt)(CpuProbe&);
    const wchar_t* tail;
  } broken[] = {
      {"no FMA", [](CpuProbe& c) { c.leaf1Ecx &= ~kFma; }, L", SSE4.1, AVX"},
      {"leaf 7 missing", [](CpuProbe& c) { c.maxBasicLeaf = 6; }, L", SSE4.1, AVX"},
      {"no AVX2 bit", [](CpuProbe& c) { c.leaf7Ebx = 0; }, L", SSE4.1, AVX"},
      {"OS does not save YMM", [](CpuProbe& c) { c.xcr0 = 0x3; }, L", SSE4.1"},
      {"no OSXSAVE", [](CpuProbe& c) { c.leaf1Ecx &= ~kOsxsave; }, L", SSE4.1"},
      {"no SSE4.1", [](CpuProbe& c) { c.leaf1Ecx &= ~kSse41; }, L", AVX2"},
  };
  for (const Broken& b : broken) {
    // A new copy for each row, so that faults do not add up.
    CpuProbe cpu = modernCpu();
    b.breakIt(cpu);
    const HardwareItem item = processorItem(cpu);
    EXPECT_EQ(item.detail, std::wstring(L"Test CPU 9000 @ 3.0GHz, 8 threads") + b.tail) << b.what;
    EXPECT_EQ(item.level, 2) << b.what;
    EXPECT_EQ(item.advice, noAvx2) << b.what;
  }
}

TEST(HardwareCheck, ProcessorBrand) {
  CpuProbe cpu = modernCpu();
  // The brand string takes the extended leaves up to 0x80000004, so a highest leaf one lower means
  // it cannot be read.
  cpu.maxExtendedLeaf = 0x80000003u;  // no brand leaves
  EXPECT_EQ(processorItem(cpu).detail.rfind(L"unknown processor, 8 threads", 0), 0u);
  cpu = modernCpu();
  std::memset(cpu.brand, ' ', sizeof cpu.brand);  // all blanks, no NUL
  EXPECT_EQ(processorItem(cpu).detail.rfind(L"unknown processor, ", 0), 0u);
  cpu = modernCpu();
  // The name fills its field, so reading has to stop at the field's size and not at a NUL.
  std::memset(cpu.brand, 'x', sizeof cpu.brand);  // 48 bytes without a NUL
  EXPECT_EQ(processorItem(cpu).detail, std::wstring(48, L'x') + L", 8 threads, SSE4.1, AVX2");
}

TEST(HardwareCheck, MemoryGraphicsAndSpaceThresholds) {
  EXPECT_EQ(memoryItem(6 * kGiB).level, 0);
  EXPECT_EQ(memoryItem(6 * kGiB).detail, L"6.0 GB");
  // One byte below the limit is enough to warn.
  EXPECT_EQ(memoryItem(6 * kGiB - 1).level, 1);
  EXPECT_EQ(memoryItem(6 * kGiB - 1).advice, L"less than 8 GB: untried, the build and the game may be slow");

  GraphicsProbe g{true, L"Card X", 0x10de, 2 * kGiB, 0xb000};
  EXPECT_EQ(graphicsItem(g).detail, L"Card X, 2.0 GB, Direct3D 11.0");
  EXPECT_EQ(graphicsItem(g).level, 0);
  g.dedicatedVideoMemory = 2 * kGiB - 1;
  EXPECT_EQ(graphicsItem(g).level, 1);
  EXPECT_EQ(graphicsItem(g).advice,
            L"less than 2 GB of graphics memory (or a built-in card): keep the resolution scale low");
  // The memory is still one byte short here, so two warnings apply and only one advice is shown.
  g.featureLevel = 0xa100;  // below 11.0: the feature level advice wins
  EXPECT_EQ(graphicsItem(g).advice, L"an older card (below Direct3D 11.0): untried, it may not draw everything");
  EXPECT_EQ(graphicsItem(g).detail, L"Card X, 2.0 GB, Direct3D 10.1");
  // The vendor id alone raises the level to 2; the other fields stay as they were.
  g.vendorId = 0x1414;
  EXPECT_EQ(graphicsItem(g).level, 2);
  g = {true, L"Card", 0x1002, 8 * kGiB, 0xb100};
  EXPECT_EQ(graphicsItem(g).detail, L"Card, 8.0 GB, Direct3D 11.1");
  g.featureLevel = 0xa000;
  EXPECT_EQ(graphicsItem(g).detail, L"Card, 8.0 GB, Direct3D 10.0");
  const HardwareItem none = graphicsItem(GraphicsProbe{});
  EXPECT_EQ(none.detail, L"no Direct3D 11 graphics card");
  EXPECT_EQ(none.level, 2);

  EXPECT_EQ(freeSpaceItem({true, 4 * kGiB}).level, 0);
  EXPECT_EQ(freeSpaceItem({true, 4 * kGiB}).detail, L"4.0 GB free");
  // Too little space is a problem at once, with no warning level between. Space that could not be
  // measured, below, does not count against the PC.
  EXPECT_EQ(freeSpaceItem({true, 4 * kGiB - 1}).level, 2);
  EXPECT_EQ(freeSpaceItem({true, 4 * kGiB - 1}).advice, L"the first build needs about 4.0 GB free on this drive");
  EXPECT_EQ(freeSpaceItem({false, 0}).detail, L"unknown");
  EXPECT_EQ(freeSpaceItem({false, 0}).level, 0);
}

TEST(HardwareCheck, ReportNoteAndFile) {
  const std::vector<HardwareItem> items = {
      {L"Processor", L"CPU A, 2 threads, SSE4.1, AVX2", 1, L"few threads"},
      {L"Memory", L"3.8 GB", 1, L"little memory"},
      {L"Graphics", L"Card, 1.0 GB, Direct3D 11.0", 0, L""},
      {L"Free space", L"9.0 GB free", 0, L""},
  };
  // Advice goes on a line of its own, indented to the width of the level's column, and is left out
  // when empty.
  EXPECT_EQ(hardwareReport(items),
            L"WARNING  Processor: CPU A, 2 threads, SSE4.1, AVX2\n"
            L"         few threads\n"
            L"WARNING  Memory: 3.8 GB\n"
            L"         little memory\n"
            L"OK       Graphics: Card, 1.0 GB, Direct3D 11.0\n"
            L"OK       Free space: 9.0 GB free\n");
  EXPECT_EQ(hardwareReport({}), L"");
  EXPECT_EQ(hardwareReport({{L"Windows", L"older than Windows 10", 2, L"x"}}),
            L"PROBLEM  Windows: older than Windows 10\n         x\n");
  EXPECT_EQ(worstLevel(items), 1);
  EXPECT_EQ(worstLevel({}), 0);
  // Takes the processor, memory and graphics details up to their first comma, so "CPU A, 2
  // threads, ..." becomes "CPU A". Free space is left out.
  EXPECT_EQ(hardwareNote(items), L"Hardware check: runs, with 2 warning(s), see the log: CPU A; 3.8 GB; Card");
  std::vector<HardwareItem> fine = items;
  // The advice texts stay, which shows that the note goes by the levels alone.
  for (HardwareItem& item : fine) item.level = 0;
  EXPECT_EQ(hardwareNote(fine), L"Hardware check passed: CPU A; 3.8 GB; Card");

  // The file starts with a UTF-8 mark and has CR LF line ends. The expected text is split after
  // \xBF because the following "a" would otherwise be read as another hex digit of that escape.
  EXPECT_EQ(reportFileBytes(L"a\nb\u00DC\n"),
            "\xEF\xBB\xBF"
            "a\r\nb\xC3\x9C\r\n");
  EXPECT_EQ(checkHeading(0), L"This PC can run Vantor Deveda.\n\n");
  EXPECT_EQ(checkHeading(1), L"This PC should run Vantor Deveda, with the warnings below.\n\n");
  EXPECT_EQ(checkHeading(2), L"This PC cannot run Vantor Deveda:\n\n");
}
