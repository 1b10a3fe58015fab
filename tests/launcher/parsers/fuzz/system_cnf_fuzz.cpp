// SYSTEM.CNF's text as the disc check reads it: the boot name of its BOOT2
// line, and the sentence that names it when it is not the expected one.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "disc_identity.h"
#include "fuzz_require.h"
#include "iso9660.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string name = bootNameFromSystemCnf(text);
  if (!name.empty()) {
    require(text.find(name) != std::string_view::npos, "the name is not part of the text");
    require(name.find_first_of(";\r\n") == std::string::npos, "the name runs past its line");
    require(text.find("BOOT2") != std::string_view::npos, "a name without a BOOT2 line");
  }
  const std::string message = wrongDiscMessage(name);
  require(message.size() <= 200, "the wrong-disc sentence is not cut");
  require(isWellFormedUtf8(message), "the wrong-disc sentence is not UTF-8");
  // Escaping touches nothing a window shows as it is.
  const bool printable = std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
  if (!name.empty() && printable && name.size() <= kMaxBootNameInMessage)
    require(message ==
                "This is not the US disc of Kestrune (KRTV-63058): its boot program is " + name + ", not KRTV_630.58.",
            "a printable name is not shown as it is");
  return 0;
}
