#pragma once

#include <array>
#include <span>
#include <string_view>

// Names of the handlers that the game's runtime implements: kernel calls
// (namespace ps2_syscalls in the generated code) and library functions
// (namespace ps2_stubs). Constant, built into the program, never extended.
extern const std::array<std::string_view, 121> kSyscallNames;
// 560 entries, 559 distinct names: sceSifLoadElfPart stands twice.
extern const std::array<std::string_view, 560> kStubNames;

// The table's own spelling of the entry that matches `name` exactly or with
// one leading underscore more or less; empty when nothing matches.
std::string_view findNameInTable(std::string_view name, std::span<const std::string_view> table);
std::string_view findSyscallName(std::string_view name);
std::string_view findStubName(std::string_view name);
bool isRuntimeStubName(std::string_view name);

// What a guest name resolves to. Names in both tables count as kernel calls.
enum RuntimeNameKind : int { kRuntimeNameUnknown = 0, kRuntimeNameSyscall = 1, kRuntimeNameStub = 2 };
int classifyRuntimeName(std::string_view name);
