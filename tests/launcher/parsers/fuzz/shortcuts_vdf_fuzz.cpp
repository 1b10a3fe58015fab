// Steam's binary shortcuts file as the launcher reads and changes it: the
// tree is read, written back byte for byte, and the entry rules (app ids,
// next index, renumbering, adding an entry) run over its "shortcuts" map.
#include <cstdint>
#include <string>

#include "fuzz_require.h"
#include "steam_shortcut.h"
#include "vdf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::size_t position = 0;
  VdfList list;
  std::string error;
  if (!parseVdf(bytes, position, list, &error)) {
    require(!error.empty(), "a refused file without a reason");
    return 0;
  }
  require(position <= bytes.size(), "read past the end");
  std::string written;
  writeVdf(list, written);
  require(written == bytes.substr(0, position), "the tree is not written back byte for byte");

  VdfNode* shortcuts = findVdfChild(list, "shortcuts");
  if (shortcuts == nullptr || shortcuts->type != kVdfMap) return 0;
  VdfList& entries = shortcuts->children;
  const std::string program = "\"C:\\Games\\Vantor Deveda.exe\"";
  for (const VdfNode& entry : entries) {
    (void)entryAppId(entry);
    (void)entryRunsProgram(entry, program);
  }
  const std::uint64_t next = nextShortcutIndex(entries);
  setVdfChild(entries, newSteamShortcut(std::to_string(next),
                                        {"Vantor Deveda", program, "\"C:\\Games\"", "C:\\Games\\Vantor Deveda.exe"}));
  renumberShortcuts(entries);
  for (std::size_t i = 0; i < entries.size(); ++i)
    require(entries[i].key == std::to_string(i), "renumbered keys are not 0, 1, 2 ...");

  std::string changed;
  writeVdf(list, changed);
  std::size_t again = 0;
  VdfList reread;
  require(parseVdf(changed, again, reread) && again == changed.size(), "a changed tree does not read back");
  return 0;
}
