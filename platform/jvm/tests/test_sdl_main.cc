// An SDL_main that records its call and answers 7, for the SdlMainThread tests.
#include <jni.h>

#include <mutex>

#include "test_sdl_main.h"

namespace {
std::mutex g_mutex;      // guards g_call; SDL_main writes on the SDL thread, the test reads
TestSdlMainCall g_call;

bool attachedToJvm() {
  JavaVM *vm = nullptr;
  jsize count = 0;
  if (JNI_GetCreatedJavaVMs(&vm, 1, &count) != JNI_OK || count != 1) return false;
  void *env = nullptr;
  return vm->GetEnv(&env, JNI_VERSION_1_6) == JNI_OK;
}
}  // namespace

extern "C" __attribute__((visibility("default"))) int SDL_main(int argc, char *argv[]) {
  std::lock_guard<std::mutex> lock(g_mutex);
  ++g_call.calls;
  g_call.argv.assign(argv, argv + argc);
  g_call.argvNullTerminated = argv[argc] == nullptr;
  g_call.onJavaThread = attachedToJvm();
  g_call.thread = std::this_thread::get_id();
  return 7;
}

TestSdlMainCall ovTestSdlMainCall() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_call;
}
