// One launcher per installation folder: a named mutex keyed by the folder.
#pragma once

#include <cstdint>
#include <string>

// 64-bit FNV-1a over the UTF-16 units of the text, each little-endian
// (low byte first).
uint64_t fnv1a64Utf16(const std::wstring& text);

// "Local\VantorDozoviLauncher-" + the folder's hash in decimal.
std::wstring instanceMutexName(const std::wstring& folder);

// Creates the folder's mutex, owned, and keeps it for the process. False
// when another launcher of this folder already holds it; that launcher's
// window (class "VantorDozoviLauncher") is then brought to the front.
bool claimSingleInstance(const std::wstring& folder);
void releaseSingleInstance();
