/*
 * Gives hook slots a callable target that returns at once.
 */
#include "common/empty_hook.h"

void emptyHook() {}
