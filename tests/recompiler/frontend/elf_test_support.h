#pragma once

// Fixture files and the toolchain's own listings of them (readelf, nm,
// objdump), parsed into plain records that the ELF and function list tests
// compare against.

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace elftest {

inline std::string fixturePath(const std::string& name) {
  return std::string(VD_BINARY_DIR) + "/tests/recompiler/frontend/fixtures/" + name;
}

inline std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "missing fixture " << path;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::vector<uint8_t> readBytes(const std::string& path) {
  const std::string text = readText(path);
  return std::vector<uint8_t>(text.begin(), text.end());
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<std::string> splitWords(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

inline bool startsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

inline uint64_t hex(const std::string& s) { return std::stoull(s, nullptr, 16); }

// One row of "readelf -W -S".
struct ListedSection {
  std::string name;
  std::string type;  // readelf's word, e.g. PROGBITS, NOBITS, SYMTAB
  uint64_t address = 0, offset = 0, size = 0, entrySize = 0;
  std::string flags;  // letters: W write, A alloc, X execute, ...
  uint32_t link = 0, info = 0;
  bool has(char flag) const { return flags.find(flag) != std::string::npos; }
};

// One row of "readelf -W -s".
struct ListedSymbol {
  uint64_t value = 0, size = 0;
  std::string type, bind, ndx, name;
};
struct ListedSymbolTable {
  std::string section;
  size_t declaredCount = 0;
  std::vector<ListedSymbol> symbols;  // by index
};

// One row of "readelf -W -r".
struct ListedRelocation {
  uint64_t offset = 0, info = 0;
  bool hasAddend = false;
  int64_t addend = 0;
};
struct ListedRelocationTable {
  std::string section;
  std::vector<ListedRelocation> entries;
};

struct Listing {
  uint64_t entry = 0;
  std::vector<ListedSection> sections;
  std::vector<ListedSymbolTable> symbolTables;
  std::vector<ListedRelocationTable> relocationTables;

  const ListedSection* section(const std::string& name) const {
    for (const ListedSection& s : sections)
      if (s.name == name) return &s;
    return nullptr;
  }
  const ListedSymbol* symbol(const std::string& name) const {
    for (const ListedSymbolTable& t : symbolTables)
      for (const ListedSymbol& s : t.symbols)
        if (s.name == name) return &s;
    return nullptr;
  }
};

// Parses "readelf -W -h -S -s -r" output.
inline Listing parseReadelf(const std::string& text) {
  Listing out;
  std::istringstream in(text);
  std::string line;
  enum { None, Sections, Symbols, Relocations } mode = None;
  while (std::getline(in, line)) {
    std::vector<std::string> w = splitWords(line);
    if (w.empty()) {
      mode = None;
      continue;
    }
    if (startsWith(line, "  Entry point address:")) {
      out.entry = hex(w.back());
    } else if (startsWith(line, "Section Headers:")) {
      mode = Sections;
    } else if (startsWith(line, "Symbol table '")) {
      mode = Symbols;
      ListedSymbolTable t;
      t.section = line.substr(14, line.find('\'', 14) - 14);
      t.declaredCount = std::stoul(w[w.size() - 2]);
      out.symbolTables.push_back(t);
    } else if (startsWith(line, "Relocation section '")) {
      mode = Relocations;
      ListedRelocationTable t;
      t.section = line.substr(20, line.find('\'', 20) - 20);
      out.relocationTables.push_back(t);
    } else if (mode == Sections && line.find('[') != std::string::npos && w[0] != "[Nr]") {
      std::vector<std::string> f = splitWords(line.substr(line.find(']') + 1));
      ListedSection s;
      size_t i = 0;
      if (f.size() >= 9) s.name = f[i++];  // only section 0 has no name
      s.type = f[i++];
      s.address = hex(f[i++]);
      s.offset = hex(f[i++]);
      s.size = hex(f[i++]);
      s.entrySize = hex(f[i++]);
      if (f.size() - i == 4) s.flags = f[i++];
      s.link = uint32_t(std::stoul(f[i++]));
      s.info = uint32_t(std::stoul(f[i++]));
      out.sections.push_back(s);
    } else if (mode == Symbols && w[0] != "Num:") {
      ListedSymbol s;
      s.value = hex(w[1]);
      s.size = std::stoull(w[2], nullptr, 0);
      s.type = w[3];
      s.bind = w[4];
      s.ndx = w[6];
      // For section symbols readelf prints the section's name; the
      // symbol itself has none (st_name 0 in GNU output).
      if (w.size() > 7 && s.type != "SECTION") s.name = w[7];
      out.symbolTables.back().symbols.push_back(s);
    } else if (mode == Relocations && w[0] != "Offset" && w[0].back() != ':') {
      // (MIPS64 listings add "Type2:"/"Type3:" lines; they are skipped.)
      ListedRelocation r;
      r.offset = hex(w[0]);
      r.info = hex(w[1]);
      if (w.size() >= 2 && (w[w.size() - 2] == "+" || w[w.size() - 2] == "-")) {
        r.hasAddend = true;
        r.addend = int64_t(hex(w.back()));
        if (w[w.size() - 2] == "-") r.addend = -r.addend;
      }
      out.relocationTables.back().entries.push_back(r);
    }
  }
  return out;
}

inline Listing readelfListing(const std::string& fixture) {
  return parseReadelf(readText(fixturePath(fixture + ".readelf.txt")));
}

// A readelf section holds R5900 code: executable and not vector-unit
// microcode (.vutext, .DVP.overlay and their dotted subsections).
inline bool listedIsCode(const ListedSection& s) {
  if (!s.has('X')) return false;
  for (const std::string base : {".vutext", ".DVP.overlay"}) {
    if (s.name == base || startsWith(s.name, base + ".")) return false;
  }
  return true;
}

}  // namespace elftest

#include <map>
#include <memory>

#include "frontend/elf_parser.h"
#include "frontend/section_index.h"

namespace elftest {

// "nm -n -S --defined-only": name -> (address, size; 0 when nm gives none).
struct NmSymbol {
  uint64_t address = 0, size = 0;
  char type = 0;
};
inline std::map<std::string, NmSymbol> readNm(const std::string& image) {
  std::map<std::string, NmSymbol> out;
  std::istringstream in(readText(fixturePath(image + ".nm.txt")));
  std::string line;
  while (std::getline(in, line)) {
    const std::vector<std::string> w = splitWords(line);
    NmSymbol s;
    s.address = hex(w[0]);
    if (w.size() == 4) {
      s.size = hex(w[1]);
      s.type = w[2][0];
    } else if (w.size() == 3) {
      s.type = w[1][0];
    } else {
      continue;
    }
    out[w.back()] = s;
  }
  return out;
}

// A parsed fixture with its section index and nm's symbol addresses.
struct LoadedImage {
  explicit LoadedImage(const std::string& image) : parser(std::make_unique<ElfParser>(fixturePath(image))) {
    EXPECT_TRUE(parser->parse()) << image;
    sections = parser->getSections();
    index = std::make_unique<SectionIndex>(sections);
    if (std::ifstream(fixturePath(image + ".nm.txt"))) symbols = readNm(image);
  }
  uint32_t at(const std::string& name) const {
    const auto it = symbols.find(name);
    EXPECT_TRUE(it != symbols.end()) << "no symbol " << name;
    return it == symbols.end() ? 0 : uint32_t(it->second.address);
  }
  const Section& section(const std::string& name) const {
    for (const Section& s : sections)
      if (s.name == name) return s;
    ADD_FAILURE() << "no section " << name;
    return sections.front();
  }
  std::unique_ptr<ElfParser> parser;
  std::vector<Section> sections;
  std::unique_ptr<SectionIndex> index;
  std::map<std::string, NmSymbol> symbols;
};

}  // namespace elftest

#include <filesystem>

#include <fmt/format.h>

#include "records/function.h"

namespace elftest {

// A function map named `name` among the fixtures, holding `content` byte for
// byte; gives its path.
inline std::string writeMap(const std::string& name, const std::string& content) {
  const std::string dir = fixturePath("maps");
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/" + name + ".csv";
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

// One line per function: its name and its range.
inline std::string describe(const std::vector<Function>& functions) {
  std::string out;
  for (const Function& f : functions) out += fmt::format("{} {:x}-{:x}\n", f.name, f.start, f.end);
  return out;
}

}  // namespace elftest
