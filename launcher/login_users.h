// Steam's "loginusers.vdf" (text format), read only for which account
// signed in most recently. Pure text code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Steam's 64-bit ids are the account number plus this base.
constexpr uint64_t kSteamIdBase = 76561197960265728ull;

// Each line stripped of tabs, CR, spaces and double quotes: a line of
// exactly 17 digits is an account's 64-bit id; a line "MostRecent1"
// (any case) marks the id before it. With no mark but exactly one id, that
// one counts. The result is the account number (id - base, unsigned).
std::optional<uint64_t> mostRecentSteamAccount(const std::string& loginUsers);
