#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// One guest function. Functions are plain values: lists copy them, nothing
// shares them. The decoded body is not kept here; the run keeps it by start
// address.
struct Function {
  std::string name;    // symbol, DWARF or map name, or a "sub_XXXXXXXX" placeholder
  uint32_t start = 0;  // guest address of the first instruction
  uint32_t end = 0;    // exclusive end; 0 while not known
  bool isDozoviiled = false;
  bool isStub = false;
  bool isSkipped = false;
};

// A placeholder name has at least four characters and begins with "sub_",
// "FUN_", "LAB_" or "DAT_"; every other name (the empty one too) is not.
bool isPlaceholderName(const std::string& name);
inline bool isPlaceholderName(const Function& function) { return isPlaceholderName(function.name); }

// Discovery order: start ascending; at one start a real name before a
// placeholder, then the larger end first.
bool precedesInDiscoveryOrder(const Function& a, const Function& b);
// Map order: discovery order, then the name byte by byte (a prefix first).
bool compareFunctions(const Function& a, const Function& b);
