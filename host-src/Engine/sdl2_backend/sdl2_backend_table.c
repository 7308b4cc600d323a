/* The backend's table and the handlers that bind it to a host view and run its main loop. */
#include <math.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "host_bridge_client.h"
#include "ov_renpy/runtime_codes.h"
#include "runtime_object.h"
#include "sdl2_backend.h"
#include "sdl2_backend_state.h"

#define GEOMETRY_SIZE_WITHOUT_ORIENTATION 32u
#define GEOMETRY_SIZE_WITH_ORIENTATION 36u

static const char teardown_warning[] = "Selected SDL 2 backend remained active; forcing subsystem teardown.";

static int check_version(void) { return OV_RENPY_STATUS_OK; }

static int bind(void *host_view) {
  /* Refusals come first and change nothing. */
  if (!host_bridge_is_main_thread()) return OV_RENPY_STATUS_NOT_MAIN_THREAD;
  if (host_view == NULL) return OV_RENPY_STATUS_INVALID;
  /* Binding the same view again is accepted; a different view has to wait until the current one is
     unbound. */
  if (sdl2_state.host_view != NULL && sdl2_state.host_view != host_view) return OV_RENPY_STATUS_WRONG_STATE;
  SDL_SetHint("ORVALE_HOST_CONTROLLER_INPUT", "1");
  /* A touch flag left set would make mouse_button hold back button 1 for the newly bound view. */
  sdl2_state.touch_down = false;
  sdl2_state.host_view = host_view;
  return OV_RENPY_STATUS_OK;
}

/* What a session leaves behind that the next one must not see. */
static void forget_session_input(void) {
  sdl2_backend_reset_keyboard();
  sdl2_remove_event_watch();
  atomic_store(&sdl2_state.audio_policy, 0);
  sdl2_end_stale_interruption();
}

static int unbind(void *host_view) {
  if (!host_bridge_is_main_thread()) return OV_RENPY_STATUS_NOT_MAIN_THREAD;
  /* The null test is needed on its own: with nothing bound the stored view is null too, so a null
     argument would compare equal. */
  if (host_view == NULL || host_view != sdl2_state.host_view) return OV_RENPY_STATUS_WRONG_STATE;
  if (sdl2_state.main_loop_active) return OV_RENPY_STATUS_WRONG_STATE;
  /* Runs before forget_session_input, which clears the key and button records that tell this reset
     what to release. */
  sdl2_reset_input();
  sdl2_state.host_view = NULL;
  memset(&sdl2_state.geometry, 0, sizeof sdl2_state.geometry);
  sdl2_state.geometry_valid = false;
  forget_session_input();
  return OV_RENPY_STATUS_OK;
}

static bool positive(float v) { return isfinite(v) && v > 0.0f; }

static int update_geometry(const OVRenPyHostGeometryV1 *geometry) {
  /* Accepts 32 bytes, or 36 and more. A size of 33 to 35 would end inside the orientation field,
     so it is refused. */
  if (geometry == NULL || geometry->size < GEOMETRY_SIZE_WITHOUT_ORIENTATION ||
      (geometry->size > GEOMETRY_SIZE_WITHOUT_ORIENTATION && geometry->size < GEOMETRY_SIZE_WITH_ORIENTATION))
    return OV_RENPY_STATUS_INVALID;
  /* A 32-byte record has no orientation, so the last kept one carries over: after a long record
     with orientation 2, a short one still leaves 2. */
  uint32_t orientation =
      geometry->size >= GEOMETRY_SIZE_WITH_ORIENTATION ? geometry->orientation : sdl2_state.geometry.orientation;
  if (!host_bridge_is_main_thread()) return OV_RENPY_STATUS_NOT_MAIN_THREAD;
  if (!positive(geometry->width) || !positive(geometry->height) || !positive(geometry->scale))
    return OV_RENPY_STATUS_INVALID;
  OVRenPyHostGeometryV1 kept;
  memset(&kept, 0, sizeof kept);
  /* The kept copy states its own full size, not the sender's, because its orientation is filled in
     either way. */
  kept.size = sizeof kept;
  kept.width = geometry->width;
  kept.height = geometry->height;
  kept.scale = geometry->scale;
  memcpy(kept.insets, geometry->insets, sizeof kept.insets);
  kept.orientation = orientation;
  sdl2_state.geometry = kept;
  sdl2_state.geometry_valid = true;
  return OV_RENPY_STATUS_OK;
}

static int configure_audio_policy(uint32_t flags) {
  if (sdl2_state.host_view == NULL) return OV_RENPY_STATUS_WRONG_STATE;
  /* The unmuted choice is stored as 2, so that 0 can still mean that no policy was configured in
     this session. */
  atomic_store(&sdl2_state.audio_policy, (flags & OV_RENPY_CONFIG_MUTE_WITH_SILENT_MODE) != 0 ? 1u : 2u);
  return OV_RENPY_STATUS_OK;
}

static int begin_text_input(void) {
  if (sdl2_keyboard_focus() == NULL) return OV_RENPY_STATUS_WRONG_STATE;
  SDL_SetHint("ORVALE_RENPY_BEGIN_KEYBOARD_SESSION", "1");
  SDL_StartTextInput();
  /* SDL_StartTextInput returns nothing, so the result is read back from SDL. */
  return SDL_IsTextInputActive() ? OV_RENPY_STATUS_OK : OV_RENPY_STATUS_FAILURE;
}

static int send_input(const OVRenPyInputEventV1 *event) {
  if (event == NULL) return OV_RENPY_STATUS_INVALID;
  switch (event->type) {
    case OV_RENPY_INPUT_POINTER_DOWN:
    case OV_RENPY_INPUT_POINTER_MOVE:
    case OV_RENPY_INPUT_POINTER_UP:
    case OV_RENPY_INPUT_POINTER_CANCEL: {
      int status = sdl2_send_pointer(event);
      if (status == OV_RENPY_STATUS_OK && event->type == OV_RENPY_INPUT_POINTER_DOWN)
        SDL_SetHint("ORVALE_RENPY_BEGIN_KEYBOARD_SESSION", "1");
      return status;
    }
    case OV_RENPY_INPUT_KEY_DOWN: return sdl2_send_key(event->code, true);
    case OV_RENPY_INPUT_KEY_UP: return sdl2_send_key(event->code, false);
    case OV_RENPY_INPUT_HOST_COMMAND:
      if (event->code == OV_RENPY_HOST_COMMAND_TAP_KEY_22) return sdl2_tap_key_22();
      if (event->code == OV_RENPY_HOST_COMMAND_BEGIN_TEXT) return begin_text_input();
      return OV_RENPY_STATUS_INVALID;
    default: return OV_RENPY_STATUS_INVALID;
  }
}

static int send_text(const char *utf8, uint32_t length) {
  if (utf8 == NULL) return OV_RENPY_STATUS_INVALID;
  if (!SDL_IsTextInputActive()) return OV_RENPY_STATUS_WRONG_STATE;
  /* The incoming text is counted, not terminated, while sdl2_push_text needs a terminator, hence
     the extra byte. Widening before the addition keeps the largest 32-bit length from wrapping to
     0 where size_t has 64 bits. */
  char *copy = malloc((size_t)length + 1);
  if (copy == NULL) return OV_RENPY_STATUS_FAILURE;
  memcpy(copy, utf8, length);
  copy[length] = '\0';
  bool pushed = sdl2_push_text(copy);
  free(copy);
  return pushed ? OV_RENPY_STATUS_OK : OV_RENPY_STATUS_FAILURE;
}

/* Counts main loops, so a quit handed over for one session never reaches the next. Written on the
 * engine thread, read from any. */
static atomic_uint sdl2_main_loop_generation;

static int push_quit(void) {
  /* Without the event subsystem there is no queue to take a quit, and the request counts as met. */
  if (!sdl2_events_ready()) return OV_RENPY_STATUS_OK;
  SDL_Event event = sdl2_new_event(SDL_QUIT);
  return SDL_PushEvent(&event) == 1 ? OV_RENPY_STATUS_OK : OV_RENPY_STATUS_FAILURE;
}

/* Engine thread: the quit for the main loop that ran when the stop was asked for. */
static void push_quit_for_main_loop(void *generation) {
  /* A stop asked for in loop 3 but run in loop 4 carries 3 and is dropped. The active flag covers
     the gap between loops, when the number still matches. */
  if (!sdl2_state.main_loop_active || (uintptr_t)generation != atomic_load(&sdl2_main_loop_generation)) return;
  (void)push_quit();
}

/* Any thread. Off the engine thread SDL is not touched, since the engine thread may be starting
 * or quitting its event system (a destroy from another thread ends up here): the push is handed
 * to the engine thread through the main-thread queue, whose post also wakes it. */
static int request_stop(void) {
  if (host_bridge_is_main_thread()) return push_quit();
  /* Read on the calling thread, so it names the loop running at the time of the request. The
     number travels inside the pointer argument itself, which leaves nothing to allocate or free. */
  const uintptr_t generation = atomic_load(&sdl2_main_loop_generation);
  (void)host_bridge_post_main_task((void *)generation, push_quit_for_main_loop);
  return OV_RENPY_STATUS_OK;
}

static int begin_main_loop(void) {
  if (!host_bridge_is_main_thread()) return OV_RENPY_STATUS_NOT_MAIN_THREAD;
  if (sdl2_state.host_view == NULL || sdl2_state.main_loop_active) return OV_RENPY_STATUS_WRONG_STATE;
  /* From here on, a stop that was requested earlier carries a lower number and no longer matches. */
  atomic_fetch_add(&sdl2_main_loop_generation, 1);
  sdl2_state.main_loop_active = true;
  sdl2_backend_reset_keyboard();
  /* SDL tries the listed drivers in order. Default priority lets an environment variable or a hint
     already set at a higher priority win. */
  SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "aaudio,openslES", SDL_HINT_DEFAULT);
  SDL_SetMainReady();
  return OV_RENPY_STATUS_OK;
}

static bool sdl_still_active(void) {
  return sdl2_mouse_focus() != NULL || sdl2_keyboard_focus() != NULL || SDL_WasInit(0) != 0;
}

static int refuse_teardown(RenPyRuntime *rt, int status) {
  if (rt != NULL) runtime_set_error(rt, "SDL 2 backend main-loop teardown failed (%d)", status);
  return status;
}

/* Hands the caller's status back unless the teardown itself goes wrong. The order is release
   input, quit SDL if anything is still up, check again, and only then mark the loop as ended. */
static int end_main_loop(RenPyRuntime *rt, uint32_t status) {
  /* Refusals come first: a refused teardown neither releases input nor quits SDL. */
  if (!host_bridge_is_main_thread()) return refuse_teardown(rt, OV_RENPY_STATUS_NOT_MAIN_THREAD);
  if (!sdl2_state.main_loop_active) return refuse_teardown(rt, OV_RENPY_STATUS_WRONG_STATE);
  int result = (int)status;
  /* Has to come before SDL_Quit: the releases need a live event queue, and detaching controllers
     needs the joystick subsystem. */
  sdl2_reset_input();
  if (SDL_IsTextInputActive()) SDL_StopTextInput();
  if (sdl_still_active()) {
    if (rt != NULL) runtime_post_log(rt, OV_RENPY_LOG_WARNING, teardown_warning);
    SDL_Quit();
    if (sdl_still_active()) {
      if (rt != NULL) runtime_set_error(rt, "SDL 2 backend survived forced teardown");
      result = OV_RENPY_STATUS_FAILURE;
    }
  }
  /* Returning here leaves the loop marked active, so unbind and begin_main_loop keep refusing
     while a subsystem is up. If only a focus window survived, the loop still ends, but with the
     failure status set above. */
  if (SDL_WasInit(0) != 0) return refuse_teardown(rt, OV_RENPY_STATUS_WRONG_STATE);
  sdl2_state.main_loop_active = false;
  forget_session_input();
  return result;
}

void sdl2_backend_report_viewport(int width, int height, const int32_t rect[4]) {
  if (!host_bridge_is_main_thread() || rect == NULL) return;
  if (!sdl2_state.main_loop_active || sdl2_state.host_view == NULL) return;
  host_bridge_report_viewport(width, height, rect);
  /* Lets tasks posted from other threads run while the main loop is busy, among them the quit that
     request_stop hands over. */
  host_bridge_drain_main_tasks();
}

static const OVRenPyMediaBackendV1 backend = {
    .magic = OV_RENPY_MEDIA_BACKEND_MAGIC,
    .version = OV_RENPY_MEDIA_BACKEND_VERSION,
    .size = OV_RENPY_MEDIA_BACKEND_SIZE,
    .reserved = 0,
    .name = "media-backend-sdl2",
    .variant = "shared-android-sdl2",
    .check_version = check_version,
    .bind = bind,
    .unbind = unbind,
    .update_geometry = update_geometry,
    .forward_lifecycle = sdl2_forward_lifecycle,
    .configure_audio_policy = configure_audio_policy,
    .send_input = send_input,
    .send_text = send_text,
    .request_stop = request_stop,
    .begin_main_loop = begin_main_loop,
    .end_main_loop = end_main_loop,
    .capabilities = 3,
    .padding = 0,
    .send_extended_input = sdl2_send_extended_input,
};

const OVRenPyMediaBackendV1 *sdl2_media_backend(void) { return &backend; }
