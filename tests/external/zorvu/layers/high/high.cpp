#include "high/high.h"

// Declared here rather than included: the variants put `low` in other
// folders.
int lowValue();

int highValue() { return lowValue() + 1; }
