// NativeRenPy.surface and surfaceWithGeometry: hand the activity's surface and its geometry to
// the engine.
//
// A window stays alive while something refers to it: the Session's pendingWindow (the latest
// surface, for the SDL 1.2 layer), each queued surface task, and the engine thread's own
// reference in Session::window. Each holder releases its own reference.
#include <android/native_window.h>
#include <android/native_window_jni.h>
#include <jni.h>

#include <memory>
#include <mutex>
#include <utility>

#include "lifecycle/surface_geometry.h"
#include "queues/engine_tasks.h"
#include "session/session_slots.h"

using namespace ov_bridge;

namespace {

void releaseNativeWindow(ANativeWindow *window) {
  if (window != nullptr) ANativeWindow_release(window);
}

// Engine thread: takes its own reference to the new window before it lets go of the old one.
void swapEngineWindow(Session &session, ANativeWindow *window) {
  if (window == session.window) return;
  if (window != nullptr) ANativeWindow_acquire(window);
  if (session.window != nullptr) ANativeWindow_release(session.window);
  session.window = window;
}

// Java thread. The session mutex, geometryMutex and mediaMutex are taken one after another,
// never nested.
void updateSurfaceGeometryImpl(JNIEnv *env, jobject surface, jint width, jint height, jfloat scale, jfloat inset0,
                               jfloat inset1, jfloat inset2, jfloat inset3, jint orientation) {
  ANativeWindow *window = surface != nullptr ? ANativeWindow_fromSurface(env, surface) : nullptr;
  std::shared_ptr<ANativeWindow> reference(window, releaseNativeWindow);
  const float insets[4] = {inset0, inset1, inset2, inset3};
  const OVRenPyHostGeometryV1 geometry = makeHostGeometry(width, height, scale, insets, orientation);
  // A geometry the runtime could not use is neither kept nor sent; the window still changes.
  const bool hasSize = width > 0 && height > 0 && hostGeometryUsable(geometry);

  std::shared_ptr<Session> session = currentSession();
  if (session != nullptr) {
    if (hasSize) {
      std::lock_guard<std::mutex> lock(session->geometryMutex);
      session->geometry = geometry;
      session->geometryValid = true;
    }
    // The SDL 1.2 layer is told under mediaMutex, so its binding in SDL_main, which takes the
    // same mutex, sees either the old window and then this call, or the new window.
    std::lock_guard<std::mutex> lock(session->mediaMutex);
    session->pendingWindow = reference;
    if (session->sdl1SetWindow != nullptr) session->sdl1SetWindow(window);
  }

  // held keeps the window alive until the task has run. Without a current Session the task is
  // dropped, and with it its reference.
  submitToEngine([window, held = std::move(reference), hasSize, geometry](const std::shared_ptr<Session> &engine) {
    swapEngineWindow(*engine, window);
    if (hasSize) engine->api->update_host_geometry(engine->runtime, &geometry);
  });
}

}  // namespace

extern "C" JNIEXPORT void JNICALL Java_com_nurv_orvale_engine_renpy_NativeRenPy_surface(JNIEnv *env, jclass,
                                                                                        jobject surface, jint width,
                                                                                        jint height, jint orientation) {
  updateSurfaceGeometryImpl(env, surface, width, height, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, orientation);
}

extern "C" JNIEXPORT void JNICALL Java_com_nurv_orvale_engine_renpy_NativeRenPy_surfaceWithGeometry(
    JNIEnv *env, jclass, jobject surface, jint width, jint height, jfloat scale, jfloat inset0, jfloat inset1,
    jfloat inset2, jfloat inset3, jint orientation) {
  updateSurfaceGeometryImpl(env, surface, width, height, scale, inset0, inset1, inset2, inset3, orientation);
}
