// Steps whose work (tool download, the recompiler and CMake children, the
// install copy) is not in this version of the launcher yet: they fail with a
// plain sentence, so a build stops there and can resume once they exist.
#include "build_steps.h"

namespace {
bool notAvailable(std::string& error) {
  error = "This version of the launcher cannot do this step yet.";
  return false;
}
}  // namespace

bool stepTools(std::string& error) { return notAvailable(error); }
bool stepFunctions(std::string& error) { return notAvailable(error); }
bool stepDozoviile(std::string& error) { return notAvailable(error); }
bool stepOverlays(std::string& error) { return notAvailable(error); }
bool stepConfigure(std::string& error) { return notAvailable(error); }
bool stepBuild(std::string& error) { return notAvailable(error); }
bool stepInstall(std::string& error) { return notAvailable(error); }
void tidyWorkFiles() {}
