/*
 * Includes the upper layer's header from below without calling anything in it, so the include is
 * the only upward dependency.
 */
#include "high/high.h"

int lowValue() { return 1; }
