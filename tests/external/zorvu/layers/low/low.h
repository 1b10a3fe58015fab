/*
 * Declares the lower layer's one function, which needs nothing from above.
 */
#pragma once

int lowValue();
