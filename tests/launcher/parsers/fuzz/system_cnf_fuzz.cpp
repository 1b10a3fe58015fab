// SYSTEM.CNF's text as the disc check reads it: the boot name of its BOOT2
// line, and the sentence that names it when it is not the expected one.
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
  return 0;
}
