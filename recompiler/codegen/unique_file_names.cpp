/*
 * Makes file names distinct where letter case does not count, and moves them off Windows device
 * names. Names are compared in lower case; the first holder keeps its name and later ones get a
 * number. Names already taken are entered first, so they win over the whole list.
 */
#include "codegen/unique_file_names.h"

#include <array>
#include <unordered_map>

#include "codegen/names.h"

namespace {

// Folds ASCII letters only, whatever the locale.
char foldedChar(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

bool isWindowsDeviceName(std::string_view fileName) {
  // Cut at the first dot, so NUL.tar.gz counts as nul.
  std::string_view stem = fileName.substr(0, fileName.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  const std::string folded = foldedFileName(stem);
  static constexpr std::array<std::string_view, 4> kPlain = {"con", "prn", "aux", "nul"};
  for (std::string_view name : kPlain) {
    if (folded == name) return true;
  }
  // Matches com1 to com9 and lpt1 to lpt9; com0 and com10 pass.
  return folded.size() == 4 && (folded.compare(0, 3, "com") == 0 || folded.compare(0, 3, "lpt") == 0) &&
         folded[3] >= '1' && folded[3] <= '9';
}

std::string foldedFileName(std::string_view fileName) {
  std::string folded(fileName);
  for (char& c : folded) c = foldedChar(c);
  return folded;
}

std::vector<RenamedFile> makeFileNamesDistinct(std::vector<std::string>& names, const std::vector<std::string>& taken,
                                               std::size_t limit) {
  std::unordered_map<std::string, std::string> owners;  // folded name -> the name that has it
  owners.reserve(names.size() + taken.size());
  for (const std::string& name : taken) owners.emplace(foldedFileName(name), name);
  std::vector<RenamedFile> renamed;
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string& name = names[i];
    const auto owner = owners.find(foldedFileName(name));
    const bool device = isWindowsDeviceName(name);
    if (owner == owners.end() && !device) {
      owners.emplace(foldedFileName(name), name);
      continue;
    }
    // A device name may have no owner, so the iterator is read only in the other case.
    RenamedFile r{i, name, {}, device ? std::string() : owner->second};
    const std::size_t dot = name.rfind('.');
    const std::string base = name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    // With foo.cpp taken, Foo.cpp becomes Foo_2.cpp if the limit allows.
    for (unsigned n = 2;; ++n) {
      // The number goes with the extension: shortening never cuts it.
      std::string candidate = fitFileName(base, "_" + std::to_string(n) + extension, limit);
      if (owners.count(foldedFileName(candidate)) == 0 && !isWindowsDeviceName(candidate)) {
        name = std::move(candidate);
        break;
      }
    }
    // New names count as taken for later ones too.
    owners.emplace(foldedFileName(name), name);
    r.given = name;
    renamed.push_back(std::move(r));
  }
  return renamed;
}
