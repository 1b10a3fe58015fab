// Can this PC run the port? One item per check, each at level 0 (fine),
// 1 (warning) or 2 (problem). The classifiers work on probed values, so
// every threshold is testable without the hardware.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct HardwareItem {
  std::wstring name;    // "Windows", "Processor", "Memory", "Graphics", "Free space"
  std::wstring detail;  // what was found
  int level = 0;
  std::wstring advice;  // empty at level 0
};

struct WindowsVersion {
  uint32_t major = 0, minor = 0, build = 0;  // all zero when unknown
};

// Raw processor facts from CPUID and XGETBV.
struct CpuProbe {
  uint32_t maxBasicLeaf = 0;
  uint32_t maxExtendedLeaf = 0;
  char brand[48] = {};  // leaves 0x80000002..4, when available
  uint32_t leaf1Ecx = 0;
  uint32_t leaf7Ebx = 0;  // sub-leaf 0, when the basic leaf 7 exists
  uint64_t xcr0 = 0;      // XGETBV(0), only read when OSXSAVE is set
  uint32_t threads = 0;   // active logical processors, all groups
};

struct GraphicsProbe {
  bool device = false;       // a Direct3D 11 device was created
  std::wstring description;  // adapter description
  uint32_t vendorId = 0;
  uint64_t dedicatedVideoMemory = 0;
  uint32_t featureLevel = 0;  // e.g. 0xb000 for 11.0
};

struct FreeSpaceProbe {
  bool known = false;
  uint64_t freeBytes = 0;
};

std::wstring formatGiB(uint64_t bytes);  // "%.1f GB" of bytes / 2^30

HardwareItem windowsItem(const WindowsVersion& version);
HardwareItem processorItem(const CpuProbe& cpu);
HardwareItem memoryItem(uint64_t totalPhysical);
HardwareItem graphicsItem(const GraphicsProbe& graphics);
HardwareItem freeSpaceItem(const FreeSpaceProbe& space);

int worstLevel(const std::vector<HardwareItem>& items);
// One line per item (label padded to 9, name, ": ", detail), a second
// line of nine blanks and the advice when there is one; LF line ends.
std::wstring hardwareReport(const std::vector<HardwareItem>& items);
// The summary shown in the progress window.
std::wstring hardwareNote(const std::vector<HardwareItem>& items);
// Heading of the "--check" report for a level.
std::wstring checkHeading(int level);
// The "--report" file: UTF-8 with a byte order mark and CR LF line ends.
std::string reportFileBytes(const std::wstring& text);

// The platform probes (hardware_probe.cpp).
WindowsVersion probeWindowsVersion();
CpuProbe probeCpu();
uint64_t probeTotalMemory();
GraphicsProbe probeGraphics();
FreeSpaceProbe probeFreeSpace(const std::wstring& folder);

// Windows, Processor, Memory, Graphics, then Free space when asked for.
std::vector<HardwareItem> checkHardware(const std::wstring& folder, bool withFreeSpace);
