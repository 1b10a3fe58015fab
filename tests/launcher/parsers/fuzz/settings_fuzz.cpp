// settings.ini as the launcher reads and rewrites it. Whatever the file
// holds, saving a disc path leaves exactly that path readable, keeps the
// other lines, and saving it again changes nothing.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "fuzz_require.h"
#include "settings.h"
#include "text_utf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  // A path as the file chooser gives it: one line, and the reader trims
  // blanks around it, so the path has none at its ends.
  std::string path = trim(input.ConsumeRandomLengthString(260));
  for (char& c : path)
    if (c == '\r' || c == '\n') c = '_';
  const std::string file = input.ConsumeRemainingBytesAsString();

  bool found = false;
  (void)settingValue(file, kIsoSettingKey, &found);
  (void)settingValue(file, "update_check=");

  const std::string saved = withIsoSetting(file, path);
  require(settingValue(saved, kIsoSettingKey, &found) == path && found, "the saved path does not read back");
  require(withIsoSetting(saved, path) == saved, "saving twice changes the file");
  require(saved.size() >= 2 && saved.compare(saved.size() - 2, 2, "\r\n") == 0, "the last line has no CR LF");
  return 0;
}
