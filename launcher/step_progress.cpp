/*
 * Turns a child's output lines into step progress, either from elapsed time alone or from Ninja's
 * own counters.
 */
#include "step_progress.h"

#include "build_pipeline.h"

#include <cmath>
#include <cstdio>

void Creep::operator()(const std::string&) const {
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const double seconds = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 1e9;
  // With tau = 60 a line after 60 seconds gives 0.63, after 120 seconds 0.86.
  setProgress(1.0 - std::exp(-seconds / tau));
}

bool ninjaFraction(const std::string& line, double& fraction) {
  if (line.size() <= 3 || line[0] != '[') return false;
  int done = 0, total = 0;
  // "[12/48] ..." gives 0.25; requiring a total of at least 1 prevents division by zero.
  if (std::sscanf(line.c_str(), "[%d/%d]", &done, &total) != 2 || total < 1) return false;
  fraction = static_cast<double>(done) / total;
  return true;
}

void ninjaProgress(const std::string& line) {
  double fraction = 0;
  if (ninjaFraction(line, fraction)) setProgress(fraction);  // setProgress clamps [400/345]
}
