/*
 * Declares the upper layer's one function, which builds on the lower layer's value.
 */
#pragma once

int highValue();
