/*
 * Turns probed facts about the PC into graded items and puts those items into words. checkHardware
 * hands each probe's result to its classifier, which returns what was found, a level from 0 to 2
 * and, above level 0, advice. The finished list goes to worstLevel, whose number selects a
 * heading, and to the report and note builders. The classifiers share no state and query no
 * hardware themselves, so they can be run on made-up values in any order.
 */
#include "hardware_check.h"

#include "text_utf.h"

#include <cstdio>
#include <cwchar>

namespace {

constexpr uint64_t kGiB = 1ull << 30;

// Goes through unsigned char so that a byte above 0x7F widens to 0x80..0xFF instead of being
// sign-extended.
std::wstring narrowToWide(const std::string& ascii) {
  std::wstring out;
  for (unsigned char c : ascii) out.push_back(static_cast<wchar_t>(c));
  return out;
}

bool bit(uint64_t value, int n) { return (value >> n) & 1; }

}  // namespace

// Divides by 2^30 although the label says GB: 1610612736 bytes give "1.5 GB". Even the largest
// 64-bit count fits the 32-character buffer.
std::wstring formatGiB(uint64_t bytes) {
  wchar_t buffer[32];
  std::swprintf(buffer, 32, L"%.1f GB", static_cast<double>(bytes) / static_cast<double>(kGiB));
  return buffer;
}

HardwareItem windowsItem(const WindowsVersion& version) {
  HardwareItem item{L"Windows", L"", 0, L""};
  // The all-zero version of a failed probe also takes this branch.
  if (version.major < 10) {
    item.detail = L"older than Windows 10";
    item.level = 2;
    item.advice = L"needs Windows 10 or 11 (64-bit)";
    return item;
  }
  wchar_t buffer[64];
  // Windows 11 still reports major version 10, so only the build number separates the two: 21999
  // is shown as 10, 22000 as 11.
  std::swprintf(buffer, 64, L"%ls, build %lu, 64-bit", version.build > 21999 ? L"Windows 11" : L"Windows 10",
                static_cast<unsigned long>(version.build));
  item.detail = buffer;
  return item;
}

HardwareItem processorItem(const CpuProbe& cpu) {
  HardwareItem item{L"Processor", L"", 0, L""};
  std::string brand;
  if (cpu.maxExtendedLeaf >= 0x80000004u) {
    // The probe may fill all 48 bytes without a terminating zero, so the scan is bounded by the
    // array size.
    size_t length = 0;
    while (length < sizeof cpu.brand && cpu.brand[length] != '\0') ++length;
    brand.assign(cpu.brand, length);
    const size_t first = brand.find_first_not_of(' ');
    // Trims blanks on both sides: in "  CPU X  " the first character is at 2 and the last at 6, so
    // 5 characters are kept. A brand of blanks only becomes empty and gets the fallback name.
    brand = first == std::string::npos ? std::string() : brand.substr(first, brand.find_last_not_of(' ') - first + 1);
  }
  if (brand.empty()) brand = "unknown processor";

  const bool sse41 = bit(cpu.leaf1Ecx, 19);
  // AVX needs the operating system to save the YMM state (OSXSAVE and
  // XCR0's SSE and AVX bits); AVX2 is only useful here with FMA.
  const bool avx = bit(cpu.leaf1Ecx, 28) && bit(cpu.leaf1Ecx, 27) && bit(cpu.xcr0, 1) && bit(cpu.xcr0, 2);
  // The maxBasicLeaf test keeps leaf7Ebx from being judged when the CPU has no leaf 7.
  const bool avx2 = avx && bit(cpu.leaf1Ecx, 12) && cpu.maxBasicLeaf >= 7 && bit(cpu.leaf7Ebx, 5);

  item.detail = narrowToWide(brand) + L", " + std::to_wstring(cpu.threads) + L" threads";
  if (sse41) item.detail += L", SSE4.1";
  if (avx2)
    item.detail += L", AVX2";
  else if (avx)
    item.detail += L", AVX";

  // The missing instruction set is tested first, since it is a problem and must not be reported as
  // the mere thread warning.
  if (!sse41 || !avx2) {
    item.level = 2;
    item.advice = L"the port needs a processor with AVX2 (most made since 2013)";
  } else if (cpu.threads < 4) {
    item.level = 1;
    item.advice = L"fewer than 4 threads: the game runs its own threads beside the graphics, so expect slowdowns";
  }
  return item;
}

// Memory is at worst a warning. A failed probe passes 0, which is shown as 0.0 GB and warned
// about.
HardwareItem memoryItem(uint64_t totalPhysical) {
  HardwareItem item{L"Memory", formatGiB(totalPhysical), 0, L""};
  if (totalPhysical < 6 * kGiB) {
    item.level = 1;
    item.advice = L"less than 8 GB: untried, the build and the game may be slow";
  }
  return item;
}

HardwareItem graphicsItem(const GraphicsProbe& graphics) {
  HardwareItem item{L"Graphics", L"", 0, L""};
  if (!graphics.device) {
    item.detail = L"no Direct3D 11 graphics card";
    item.level = 2;
    item.advice = L"the port draws with Direct3D 11; update the graphics driver";
    return item;
  }
  const uint32_t fl = graphics.featureLevel;
  // Compared from the highest level down; 10.0 is the lowest level that probeGraphics asks for.
  const wchar_t* level = fl >= 0xb100 ? L"11.1" : fl >= 0xb000 ? L"11.0" : fl >= 0xa100 ? L"10.1" : L"10.0";
  item.detail = graphics.description + L", " + formatGiB(graphics.dedicatedVideoMemory) + L", Direct3D " + level;
  // Comes before the other tests because it is the only problem among them; a later place would
  // let a warning hide it.
  if (graphics.vendorId == 0x1414) {  // Microsoft: the basic display driver
    item.level = 2;
    item.advice = L"only Windows' basic display driver is installed; install the graphics card's driver";
  } else if (fl < 0xb000) {
    item.level = 1;
    item.advice = L"an older card (below Direct3D 11.0): untried, it may not draw everything";
  } else if (graphics.dedicatedVideoMemory < 2 * kGiB) {
    item.level = 1;
    item.advice = L"less than 2 GB of graphics memory (or a built-in card): keep the resolution scale low";
  }
  return item;
}

HardwareItem freeSpaceItem(const FreeSpaceProbe& space) {
  HardwareItem item{L"Free space", L"unknown", 0, L""};
  // A failed query stays at level 0, so it cannot block the build.
  if (!space.known) return item;
  item.detail = formatGiB(space.freeBytes) + L" free";
  if (space.freeBytes < 4 * kGiB) {
    item.level = 2;
    item.advice = L"the first build needs about " + formatGiB(4 * kGiB) + L" free on this drive";
  }
  return item;
}

int worstLevel(const std::vector<HardwareItem>& items) {
  int worst = 0;
  for (const HardwareItem& item : items)
    if (item.level > worst) worst = item.level;
  return worst;
}

std::wstring hardwareReport(const std::vector<HardwareItem>& items) {
  std::wstring text;
  for (const HardwareItem& item : items) {
    text += item.level == 0 ? L"OK       " : item.level == 1 ? L"WARNING  " : L"PROBLEM  ";
    text += item.name + L": " + item.detail + L"\n";
    if (!item.advice.empty()) text += L"         " + item.advice + L"\n";
  }
  return text;
}

std::wstring hardwareNote(const std::vector<HardwareItem>& items) {
  int warnings = 0;
  std::wstring summary;
  for (const HardwareItem& item : items) {
    if (item.level == 1) ++warnings;
    if (item.name == L"Processor" || item.name == L"Memory" || item.name == L"Graphics") {
      if (!summary.empty()) summary += L"; ";
      // The text up to the first comma is the brand or the adapter name. Without a comma, find
      // gives npos and substr keeps the whole detail, as for memory.
      summary += item.detail.substr(0, item.detail.find(L','));
    }
  }
  if (warnings != 0)
    return L"Hardware check: runs, with " + std::to_wstring(warnings) + L" warning(s), see the log: " + summary;
  return L"Hardware check passed: " + summary;
}

std::wstring checkHeading(int level) {
  if (level == 0) return L"This PC can run Vantor Deveda.\n\n";
  if (level == 1) return L"This PC should run Vantor Deveda, with the warnings below.\n\n";
  return L"This PC cannot run Vantor Deveda:\n\n";
}

// Scanning bytes after the conversion is sound because '\n' never occurs inside a multi-byte UTF-8
// character. The text must use bare LF; an existing CR LF would come out as CR CR LF.
std::string reportFileBytes(const std::wstring& text) {
  std::string out = "\xEF\xBB\xBF";
  for (char c : toUtf8(text)) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The folder matters only for the free space item; it selects the drive that is measured.
std::vector<HardwareItem> checkHardware(const std::wstring& folder, bool withFreeSpace) {
  std::vector<HardwareItem> items = {windowsItem(probeWindowsVersion()), processorItem(probeCpu()),
                                     memoryItem(probeTotalMemory()), graphicsItem(probeGraphics())};
  if (withFreeSpace) items.push_back(freeSpaceItem(probeFreeSpace(folder)));
  return items;
}
