/*
 * Defines the shared settings, constant-initialised and so valid before dynamic initialisers run.
 */
#include "vu/vu_settings.h"

VuSettings vuSettings;
