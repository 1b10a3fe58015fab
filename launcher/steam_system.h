// What the launcher asks of Windows about Steam: its registry values and
// its process ("steam.exe").
#pragma once

#include <cstdint>
#include <string>

struct SteamRegistry {
  std::wstring steamPath;   // HKCU\Software\Valve\Steam "SteamPath"; empty when missing or too long
  std::wstring steamExe;    // ... "SteamExe"
  uint32_t activeUser = 0;  // ...\ActiveProcess "ActiveUser"; 0 when nobody or unreadable
};
SteamRegistry readSteamRegistry();

// Whether a process named "steam.exe" (any case) runs; false when the
// process list cannot be read.
bool isSteamRunning();

// Opens the program through the shell, normal window, with the parameters
// (or none); true when the shell started it.
bool openSteam(const std::wstring& program, const std::wstring& parameters);

void sleepMilliseconds(unsigned milliseconds);
