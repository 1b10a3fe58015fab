// The platform side of the hardware check: version, CPUID, memory,
// Direct3D 11 and free space. Each probe only reads; the classifiers in
// hardware_check.cpp decide.
#include "hardware_check.h"

#include <windows.h>
#include <cpuid.h>
#include <d3d11.h>
#include <dxgi.h>

#include <cstring>

// Returns all zeros when the function cannot be found or fails.
WindowsVersion probeWindowsVersion() {
  WindowsVersion version;
  // RtlGetVersion reports the true version, unlike GetVersionEx, which
  // depends on the manifest.
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  // ntdll is loaded in every Windows process, so the handle is only looked up and must not be
  // freed.
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  auto rtlGetVersion =
      ntdll ? reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
            : nullptr;
  if (!rtlGetVersion) return version;
  OSVERSIONINFOW info{};
  // The size has to be set before the call; the system uses it to recognise the structure.
  info.dwOSVersionInfoSize = sizeof info;
  if (rtlGetVersion(&info) != 0) return version;
  version.major = info.dwMajorVersion;
  version.minor = info.dwMinorVersion;
  version.build = info.dwBuildNumber;
  return version;
}

// Asks for the highest basic and extended leaf first, because a leaf above those limits returns
// meaningless data. Fields whose leaf is absent stay zero, which the classifier reads as a missing
// feature.
CpuProbe probeCpu() {
  CpuProbe cpu;
  unsigned a, b, c, d;
  __cpuid(0, a, b, c, d);
  cpu.maxBasicLeaf = a;
  __cpuid(0x80000000u, a, b, c, d);
  cpu.maxExtendedLeaf = a;
  if (cpu.maxExtendedLeaf >= 0x80000004u) {
    // Each leaf yields 16 brand characters in the order EAX, EBX, ECX, EDX, so three leaves fill
    // the 48 bytes exactly.
    for (unsigned i = 0; i < 3; ++i) {
      unsigned regs[4];
      __cpuid(0x80000002u + i, regs[0], regs[1], regs[2], regs[3]);
      std::memcpy(cpu.brand + i * 16, regs, 16);
    }
  }
  if (cpu.maxBasicLeaf >= 1) {
    __cpuid(1, a, b, c, d);
    cpu.leaf1Ecx = c;
  }
  if (cpu.maxBasicLeaf >= 7) {
    // Leaf 7 has sub-leaves, so ECX must be set to 0 explicitly.
    __cpuid_count(7, 0, a, b, c, d);
    cpu.leaf7Ebx = b;
  }
  // XGETBV faults unless the OS enabled it (OSXSAVE, leaf 1 ECX bit 27).
  if ((cpu.leaf1Ecx >> 27) & 1) {
    unsigned low, high;
    // XGETBV returns the register selected by ECX in two halves, EDX high and EAX low.
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    cpu.xcr0 = (static_cast<uint64_t>(high) << 32) | low;
  }
  cpu.threads = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  return cpu;
}

uint64_t probeTotalMemory() {
  MEMORYSTATUSEX status{};
  // GlobalMemoryStatusEx fails unless the length is set first.
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return 0;
  return status.ullTotalPhys;
}

// Creates a throwaway device on the default adapter to learn its feature level, then walks from
// device to DXGI device to adapter for the description. Each interface obtained is released before
// returning.
GraphicsProbe probeGraphics() {
  GraphicsProbe graphics;
  // Highest first: the runtime takes the first level that the card supports. The retry below
  // depends on 11.1 being the first element, since it skips just that one.
  D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                D3D_FEATURE_LEVEL_10_0};
  ID3D11Device* device = nullptr;
  D3D_FEATURE_LEVEL obtained{};
  HRESULT hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 4, D3D11_SDK_VERSION, &device,
                                 &obtained, nullptr);
  if (hr == E_INVALIDARG)  // a runtime that does not know 11.1
    hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels + 1, 3, D3D11_SDK_VERSION, &device,
                           &obtained, nullptr);
  if (FAILED(hr) || !device) return graphics;
  graphics.device = true;
  graphics.featureLevel = static_cast<uint32_t>(obtained);

  DXGI_ADAPTER_DESC desc{};
  IDXGIDevice* dxgiDevice = nullptr;
  if (SUCCEEDED(device->QueryInterface(__uuidof(IDXGIDevice), reinterpret_cast<void**>(&dxgiDevice)))) {
    IDXGIAdapter* adapter = nullptr;
    if (SUCCEEDED(dxgiDevice->GetAdapter(&adapter))) {
      // The description is optional: if any step fails, the device still counts, with an empty
      // name, vendor 0 and no memory.
      if (FAILED(adapter->GetDesc(&desc))) desc = DXGI_ADAPTER_DESC{};
      adapter->Release();
    }
    dxgiDevice->Release();
  }
  device->Release();
  // Guarantees a terminator in the 128-character array before it is read as a string.
  desc.Description[127] = L'\0';
  graphics.description = desc.Description;
  graphics.vendorId = desc.VendorId;
  graphics.dedicatedVideoMemory = desc.DedicatedVideoMemory;
  return graphics;
}

FreeSpaceProbe probeFreeSpace(const std::wstring& folder) {
  FreeSpaceProbe space;
  ULARGE_INTEGER available{};
  // The first output is the space available to the calling user, which can be less than the
  // drive's free space under a quota.
  if (GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) {
    space.known = true;
    space.freeBytes = available.QuadPart;
  }
  return space;
}
