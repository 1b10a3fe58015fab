// Steam's text "loginusers.vdf", read for the account that signed in last;
// the sanitizers are the check.
#include <cstdint>
#include <string>

#include "login_users.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)mostRecentSteamAccount(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
