// The test streams of stream_grid.txt: what each line asks of ffmpeg, and
// where the build put the stream.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace ipustreams {

struct GridStream {
  std::string file;
  int width = 0, height = 0, frames = 0;
  std::string options;  // the encoder options as written in the grid

  bool mpeg1() const;
  std::string path() const;
  // An option's value as written ("-dc 10" gives "10"), or "" when absent.
  std::string option(const std::string& name) const;
};

// Every line of the grid, in file order; an unreadable grid gives none.
const std::vector<GridStream>& gridStreams();

// For parameterised tests: the file name with its dot made readable.
std::string gridTestName(const GridStream& s);
// How test failures name a stream.
void PrintTo(const GridStream& s, std::ostream* out);

}  // namespace ipustreams
