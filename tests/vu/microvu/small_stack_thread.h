// Runs a function on a new thread with a stack of the given size (Windows'
// default is 1 MB), and waits for it.
#pragma once

#include <cstddef>
#include <functional>

void runOnThreadWithStack(size_t stackBytes, const std::function<void()>& body);
