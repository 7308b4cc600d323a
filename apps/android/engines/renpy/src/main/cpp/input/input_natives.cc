// NativeRenPy.stop, input, text and extended: each posts one engine task that makes one runtime
// call. Nothing waits for the engine and no runtime status reaches Java; a refusal is logged.
#include <jni.h>

#include <memory>
#include <string>
#include <utility>

#include "input/controller_connections.h"
#include "input/input_records.h"
#include "input/refused_input.h"
#include "queues/engine_tasks.h"
#include "session/java_utf8.h"
#include "session/session_slots.h"

using namespace ov_bridge;

namespace {

// Longest text, in UTF-16 units and in UTF-8 bytes, that text posts.
constexpr size_t kTextLimit = 4096;

}  // namespace

extern "C" JNIEXPORT void JNICALL Java_com_nurv_orvale_engine_renpy_NativeRenPy_stop(JNIEnv *, jclass) {
  std::shared_ptr<Session> session = currentSession();
  if (session == nullptr) return;
  // SDL_main reads the flag before start, so a stop that comes before the runtime still counts.
  session->exitRequested.store(true);
  // Ahead of queued input, and one at a time: a stop repeated while one waits adds nothing.
  if (session->stopQueued.exchange(true)) return;
  const bool queued = submitToEngine(
      [](const std::shared_ptr<Session> &engine) {
        engine->stopQueued.store(false);
        engine->api->request_stop(engine->runtime);
      },
      TaskLane::kAhead);
  if (!queued) session->stopQueued.store(false);
}

extern "C" JNIEXPORT void JNICALL Java_com_nurv_orvale_engine_renpy_NativeRenPy_input(JNIEnv *, jclass, jint type,
                                                                                      jint index, jint code,
                                                                                      jint modifiers, jfloat x,
                                                                                      jfloat y, jlong timeMs) {
  const OVRenPyInputEventV1 event = makeInputEvent(type, index, code, modifiers, x, y, timeMs);
  submitToEngine(
      [event](const std::shared_ptr<Session> &engine) { sendInput(*engine, event); },
      TaskLane::kInput);
}

extern "C" JNIEXPORT void JNICALL Java_com_nurv_orvale_engine_renpy_NativeRenPy_text(JNIEnv *env, jclass,
                                                                                     jstring text) {
  std::string utf8;
  // A refused text is dropped silently; an exception from the conversion stays pending for Java.
  if (!readJavaUtf8(env, text, kTextLimit, utf8)) return;
  submitToEngine([bytes = std::move(utf8)](const std::shared_ptr<Session> &engine) {
    noteInputStatus(*engine, "send_text",
                    engine->api->send_text(engine->runtime, bytes.data(), static_cast<uint32_t>(bytes.size())));
  }, TaskLane::kInput);
}

extern "C" JNIEXPORT void JNICALL Java_com_nurv_orvale_engine_renpy_NativeRenPy_extended(JNIEnv *, jclass, jint type,
                                                                                         jint device, jint control,
                                                                                         jlong timeMs, jfloat value,
                                                                                         jfloat x, jfloat y) {
  const OVRenPyExtendedInputEventV1 event = makeExtendedInputEvent(type, device, control, timeMs, value, x, y);
  submitExtendedInput(event);
}
