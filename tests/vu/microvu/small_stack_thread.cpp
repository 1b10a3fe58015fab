/*
 * Starts a native thread with the requested stack size, hands it a bare pointer to the caller's
 * callable, and blocks until it ends, which keeps that callable alive for as long as the thread
 * uses it.
 */
#include "small_stack_thread.h"

#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace {
#if defined(_WIN32)
DWORD WINAPI threadBody(void* arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return 0;
}
#else
void* threadBody(void* arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return nullptr;
}
#endif
}  // namespace

void runOnThreadWithStack(size_t stackBytes, const std::function<void()>& body) {
  void* arg = const_cast<std::function<void()>*>(&body);
#if defined(_WIN32)
  // Without this flag Windows takes the size as the initial commit, not as the reservation that
  // limits the stack.
  HANDLE thread = CreateThread(nullptr, stackBytes, threadBody, arg, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (!thread) throw std::runtime_error("CreateThread failed");
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
#else
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stackBytes);
  pthread_t thread;
  const int failed = pthread_create(&thread, &attr, threadBody, arg);
  pthread_attr_destroy(&attr);
  if (failed) throw std::runtime_error("pthread_create failed");
  pthread_join(thread, nullptr);
#endif
}
