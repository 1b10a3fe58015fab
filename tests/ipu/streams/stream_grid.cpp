/*
 * Reads the grid file once into a list of streams and answers questions about each from its file
 * name and its raw option text.
 */
#include "stream_grid.h"

#include <fstream>
#include <sstream>

namespace ipustreams {

bool GridStream::mpeg1() const { return file.size() > 4 && file.substr(file.size() - 4) == ".m1v"; }

std::string GridStream::path() const { return std::string(IPU_STREAM_DIR) + "/" + file; }

// Compares whole words, so "-dc" does not match "-dct"; the first match wins, and a name at the
// very end gives "".
std::string GridStream::option(const std::string& name) const {
  std::istringstream in(options);
  std::string word;
  while (in >> word) {
    if (word == name) {
      std::string value;
      in >> value;
      return value;
    }
  }
  return "";
}

const std::vector<GridStream>& gridStreams() {
  static const std::vector<GridStream> streams = [] {
    std::vector<GridStream> out;
    std::ifstream in(IPU_STREAM_GRID);
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream fields(line);
      GridStream s;
      // Lines lacking a name and three numbers are skipped; whatever follows becomes the options.
      if (!(fields >> s.file >> s.width >> s.height >> s.frames)) continue;
      std::getline(fields, s.options);
      out.push_back(s);
    }
    return out;
  }();
  return streams;
}

std::string gridTestName(const GridStream& s) {
  std::string name;
  // GoogleTest does not accept dots in parameterised test names.
  for (char c : s.file) name += (c == '.' ? '_' : c);
  return name;
}

void PrintTo(const GridStream& s, std::ostream* out) { *out << s.file; }

}  // namespace ipustreams
