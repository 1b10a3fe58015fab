// The tool step (fetching, verifying and unpacking the build tools) is not
// in this version of the launcher yet: it fails with a plain sentence, so a
// build stops there and can resume once it exists.
#include "build_steps.h"

bool stepTools(std::string& error) {
  error = "This version of the launcher cannot do this step yet.";
  return false;
}
