// Helper of vdf_agreement.py, which checks the shortcuts format against an
// independent reader and writer (python3-vdf). Works in its current folder:
//   vdf_tool roundtrip    each NAME.in is read and written back to NAME.out,
//                         or its error goes to NAME.err
//   vdf_tool shortcuts    targets.txt (UTF-8; per target two lines: the
//                         program path, the name) becomes shortcuts.vdf
//                         with one new entry per target
#include "steam_shortcut.h"
#include "vdf.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

int roundTrip() {
  for (const auto& item : fs::directory_iterator(fs::current_path())) {
    if (item.path().extension() != ".in") continue;
    VdfList list;
    size_t position = 0;
    std::string error, out;
    fs::path result = item.path();
    if (parseVdf(readBytes(item.path()), position, list, &error)) {
      writeVdf(list, out);
      writeBytes(result.replace_extension(".out"), out);
    } else {
      writeBytes(result.replace_extension(".err"), error);
    }
  }
  return 0;
}

int shortcuts() {
  std::ifstream in("targets.txt", std::ios::binary);
  VdfList entries;
  for (std::string program, name; std::getline(in, program) && std::getline(in, name);) {
    const std::string folder = program.substr(0, program.find_last_of("\\/"));
    entries.push_back(newSteamShortcut(std::to_string(nextShortcutIndex(entries)),
                                       {name, "\"" + program + "\"", "\"" + folder + "\"", program}));
  }
  std::string out;
  writeVdf({vdfMap("shortcuts", std::move(entries))}, out);
  writeBytes("shortcuts.vdf", out);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "roundtrip") return roundTrip();
  if (command == "shortcuts") return shortcuts();
  return 2;
}
