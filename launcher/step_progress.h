// Progress callbacks of the build steps whose children print output: the
// fraction goes to setProgress of the current step.
#pragma once

#include <chrono>
#include <string>

// For children that print nothing countable: every output line moves the
// step to 1 - exp(-t / tau), t being the seconds since the child started,
// so the bar creeps toward the step's end without reaching it.
struct Creep {
  double tau;  // seconds until 63 % of the step
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  void operator()(const std::string& line) const;
};

// Ninja's status lines "[n/m] ...": true with n / m for a line longer than
// three bytes that starts with "[" and holds two integers with m >= 1.
bool ninjaFraction(const std::string& line, double& fraction);
// Sets the step's progress from a Ninja status line; other lines do nothing.
void ninjaProgress(const std::string& line);
