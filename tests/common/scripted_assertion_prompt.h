// An assertion prompt for tests: answers what `answer` holds and keeps the
// last dialog text and the number of prompts.
#pragma once

#include <string>

#include "common/assertion.h"

namespace scripted {

inline AssertionChoice answer = AssertionChoice::Ignore;
inline std::string promptText;
inline int prompts = 0;

inline AssertionChoice prompt(const char* text) {
  promptText = text;
  ++prompts;
  return answer;
}

}  // namespace scripted
