// The releases list as the network delivers it. Whatever the bytes, reading
// and choosing end; a chosen release came from a document that parses and
// names an installer file that stays inside the updates folder, with a
// 64-character lower-case digest and a version; the notes shown in the
// offer stay within their limit.
#include <cstdint>
#include <string>

#include "fuzz_require.h"
#include "json_reader.h"
#include "release_pick.h"
#include "text_utf.h"
#include "update_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  JsonValue root;
  const bool parsed = parseJsonDocument(text, root);
  update::Release release;
  if (!pickRelease(text, release)) return 0;
  require(parsed && root.kind == JsonValue::Kind::Array, "a release chosen from a document that is not a list");
  require(release.assetName.rfind("Vantor-Deveda-Setup-", 0) == 0, "an installer without the prefix");
  require(release.assetName.find_first_of("/\\:") == std::string::npos, "an installer name with a path in it");
  require(release.sha256.size() == 64 && toLower(release.sha256) == release.sha256, "a digest of another form");
  require(!parseVersion(release.version).empty(), "a release without a version");
  require(releaseNotesText(release.notes, 900).size() <= 903, "notes longer than their limit");
  return 0;
}
