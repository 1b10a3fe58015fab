// "--check": the hardware check on its own, shown in a box or written to
// the file named after "--report". Returns the worst level as exit code.
#pragma once

#include "command_line.h"

int runCheckCommand(const Arguments& args);
