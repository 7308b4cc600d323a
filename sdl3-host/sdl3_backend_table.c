/* The "media-backend-sdl3" record and the handlers that bind it to a host view, configure its
 * audio, run its main loop and stop it. */
#include <math.h>
#include <stdint.h>
#include <string.h>

#include "ov_renpy/runtime_codes.h"
#include "ov_renpy/sdl3_host.h"
#include "sdl3_host_state.h"

/* width, height and scale: the fields the handler reads. */
#define GEOMETRY_FIELDS_SIZE 16u

static int check_version(void) {
  return OVRenPySDL3_GetVersion() == OV_SDL3_REQUIRED_VERSION ? OV_RENPY_STATUS_OK : OV_RENPY_STATUS_MEDIA_VERSION;
}

static int bind(void *host) {
  if (!sdl3_on_main_thread()) return OV_RENPY_STATUS_NOT_MAIN_THREAD;
  if (host == NULL) return OV_RENPY_STATUS_INVALID;
  if (sdl3_state.bound_host != NULL && sdl3_state.bound_host != host) return OV_RENPY_STATUS_WRONG_STATE;
  sdl3_state.bound_host = host;
  return OV_RENPY_STATUS_OK;
}

static int unbind(void *host) {
  if (!sdl3_on_main_thread()) return OV_RENPY_STATUS_NOT_MAIN_THREAD;
  if (host == NULL || sdl3_state.main_loop_active || host != sdl3_state.bound_host) return OV_RENPY_STATUS_WRONG_STATE;
  memset(&sdl3_state, 0, sizeof sdl3_state);
  return OV_RENPY_STATUS_OK;
}

static bool positive(float v) { return isfinite(v) && v > 0.0f; }

static int update_geometry(const OVRenPyHostGeometryV1 *geometry) {
  if (geometry == NULL || geometry->size < GEOMETRY_FIELDS_SIZE) return OV_RENPY_STATUS_INVALID;
  if (!positive(geometry->width) || !positive(geometry->height) || !positive(geometry->scale))
    return OV_RENPY_STATUS_INVALID;
  if (sdl3_state.bound_host == NULL) return OV_RENPY_STATUS_WRONG_STATE;
  return OV_RENPY_STATUS_OK;
}

static int configure_audio_policy(uint32_t flags) {
  (void)flags;
  if (sdl3_state.bound_host == NULL || sdl3_state.main_loop_active) return OV_RENPY_STATUS_WRONG_STATE;
  sdl3_state.audio_policy_configured = true;
  return OV_RENPY_STATUS_OK;
}

/* Engine thread: the quit for the session that was running when the stop was asked for. */
static void push_quit_for_session(void *generation) {
  if (!sdl3_state.main_loop_active || (uintptr_t)generation != atomic_load(&sdl3_session_generation)) return;
  sdl3_push_typed_event(SDL_EVENT_QUIT);
}

/* Any thread. Off the engine thread SDL is not touched (the engine thread may be starting or
 * quitting it): the push is handed to the engine thread through the bridge's queue, whose post
 * also wakes it. */
static int request_stop(void) {
  if (sdl3_on_main_thread()) {
    sdl3_push_typed_event(SDL_EVENT_QUIT);
    return OV_RENPY_STATUS_OK;
  }
  const OVRenPyAndroidHostBridgeV1 *bridge = sdl3_bridge();
  if (bridge != NULL && bridge->post_main_task != NULL)
    (void)bridge->post_main_task((void *)(uintptr_t)atomic_load(&sdl3_session_generation), push_quit_for_session);
  return OV_RENPY_STATUS_OK;
}

static int begin_main_loop(void) {
  if (!sdl3_on_main_thread()) return OV_RENPY_STATUS_NOT_MAIN_THREAD;
  if (sdl3_state.main_loop_active || sdl3_state.bound_host == NULL || !sdl3_state.audio_policy_configured)
    return OV_RENPY_STATUS_WRONG_STATE;
  OVRenPySDL3_SetHint("SDL_AUDIO_DRIVER", "aaudio,openslES");
  OVRenPySDL3_SetHint("ORVALE_RENPY_HOST_LIFECYCLE", "1");
  atomic_fetch_add(&sdl3_session_generation, 1);
  sdl3_state.main_loop_active = true;
  sdl3_arm_wake();
  return OV_RENPY_STATUS_OK;
}

static int end_main_loop(RenPyRuntime *rt, uint32_t status) {
  (void)rt;
  sdl3_reset_input();
  if (OVRenPySDL3_WasInit(0) != 0) OVRenPySDL3_Quit();
  sdl3_state.main_loop_active = false;
  sdl3_state.audio_policy_configured = false;
  return OVRenPySDL3_WasInit(0) != 0 ? OV_RENPY_STATUS_FAILURE : (int)status;
}

static const OVRenPyMediaBackendV1 backend = {
    .magic = OV_RENPY_MEDIA_BACKEND_MAGIC,
    .version = OV_RENPY_MEDIA_BACKEND_VERSION,
    .size = OV_RENPY_MEDIA_BACKEND_SIZE,
    .reserved = 0,
    .name = "media-backend-sdl3",
    .variant = "android-sdl3-egl",
    .check_version = check_version,
    .bind = bind,
    .unbind = unbind,
    .update_geometry = update_geometry,
    .forward_lifecycle = sdl3_forward_lifecycle,
    .configure_audio_policy = configure_audio_policy,
    .send_input = sdl3_send_input,
    .send_text = sdl3_send_text,
    .request_stop = request_stop,
    .begin_main_loop = begin_main_loop,
    .end_main_loop = end_main_loop,
    .capabilities = 3,
    .padding = 0,
    .send_extended_input = sdl3_send_extended_input,
};

/* Weak, as the substrate imports it weakly. */
__attribute__((weak, visibility("default"))) const OVRenPyMediaBackendV1 *OVRenPySDL3MediaBackend(void) {
  return &backend;
}
