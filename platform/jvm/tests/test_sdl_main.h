// What the test SDL_main was called with, read by the test after SdlMainThread has ended.
#pragma once

#include <string>
#include <thread>
#include <vector>

struct TestSdlMainCall {
  int calls = 0;
  std::vector<std::string> argv;   // argv[0] .. argv[argc - 1]
  bool argvNullTerminated = false;
  bool onJavaThread = false;       // the calling thread was attached to the JVM
  std::thread::id thread;
};

// A copy, taken under the library's lock.
__attribute__((visibility("default"))) TestSdlMainCall ovTestSdlMainCall();
