/*
 * Adapts the engine's media backend table to the SDL 1.2 host layer. Most entries pass straight
 * through and return the layer's status. The version check compares the linked driver with the
 * build identities compiled in here, input turns host commands into key events or text entry, and
 * the end of the main loop closes what the session left open. The version check should succeed
 * before the loop ends, because teardown calls driver functions that only this check tests for
 * null.
 */
#include "sdl1_backend.h"

#include <string.h>

#include "ov_renpy/runtime_codes.h"
#include "ov_renpy/sdl1_driver_descriptor.h"
#include "ov_renpy/sdl1_host.h"
#include "runtime_object.h"

#if !defined(OV_SDL1_BUILD_IDENTITY_A) || !defined(OV_SDL1_BUILD_IDENTITY_B)
#error "the SDL 1.2 layer's build identities come from its build"
#endif

#define SDL1_AUDIO_FLAG 0x10u
/* An input event of this type carries a command in its code field and is handled here; other types
   go to the layer as they are. */
#define HOST_COMMAND_TYPE 7u
#define HOST_COMMAND_KEY_TAP 5
#define HOST_COMMAND_START_TEXT 6
#define KEY_TAP_USAGE 22 /* the HID keyboard usage of the letter S */

static const char teardown_warning[] = "Selected SDL 1 backend remained active; forcing subsystem teardown.";

static int check_version(void) {
  const OVRenPySDL1DriverDescriptorV1 *d = OVRenPySDL1ExactDriverDescriptor();
  /* The order matters: null is ruled out before the fields are read, and the identities before
     strcmp. Version must be equal, but a larger size is accepted. The three function pointers are
     required because teardown calls them. */
  if (d == NULL || d->magic != OV_SDL1_DRIVER_DESCRIPTOR_MAGIC || d->version != OV_SDL1_DRIVER_DESCRIPTOR_VERSION ||
      d->size < OV_SDL1_DRIVER_DESCRIPTOR_SIZE || d->build_identity_a == NULL || d->build_identity_b == NULL ||
      strcmp(d->build_identity_a, OV_SDL1_BUILD_IDENTITY_A) != 0 ||
      strcmp(d->build_identity_b, OV_SDL1_BUILD_IDENTITY_B) != 0 || d->WasInit == NULL || d->VideoActive == NULL ||
      d->Quit == NULL)
    return OV_RENPY_STATUS_MEDIA_VERSION;
  return OV_RENPY_STATUS_OK;
}

static int bind(void *host_view) { return OVRenPySDL1HostSetView(host_view); }
static int unbind(void *host_view) { return OVRenPySDL1HostClearView(host_view); }
static int update_geometry(const OVRenPyHostGeometryV1 *geometry) { return OVRenPySDL1HostUpdateGeometry(geometry); }
static int forward_lifecycle(uint32_t type, const OVRenPyLifecycleDetailsV1 *details) {
  return OVRenPySDL1HostForwardLifecycle(type, details);
}
/* The layer keeps no policy of its own flags. */
static int configure_audio_policy(uint32_t flags) {
  (void)flags;
  return OVRenPySDL1HostConfigureAudioPolicy();
}
/* The length counts UTF-8 bytes, not characters. */
static int send_text(const char *utf8, uint32_t length) {
  return OVRenPySDL1HostEnqueueText((const uint8_t *)utf8, length);
}
static int request_stop(void) { return OVRenPySDL1HostRequestStop(); }
static int begin_main_loop(void) { return OVRenPySDL1HostBeginMainLoop(); }

static int send_input(const OVRenPyInputEventV1 *event) {
  if (event == NULL) return OV_RENPY_STATUS_INVALID;
  if (event->type != HOST_COMMAND_TYPE) return OVRenPySDL1HostEnqueueInput(event);
  if (event->code == HOST_COMMAND_START_TEXT) return OVRenPySDL1HostBeginTextInput();
  if (event->code != HOST_COMMAND_KEY_TAP) return OV_RENPY_STATUS_INVALID;
  /* A tap is built as a fresh event so that only the time comes from the command; the zeroed rest
     keeps stray modifiers or pointer data out. */
  OVRenPyInputEventV1 key;
  memset(&key, 0, sizeof key);
  key.size = OV_RENPY_INPUT_EVENT_SIZE;
  key.type = OV_RENPY_INPUT_KEY_DOWN;
  key.time_ms = event->time_ms;
  key.code = KEY_TAP_USAGE;
  int status = OVRenPySDL1HostEnqueueInput(&key);
  /* If the key-down is refused no key-up follows, so the queue does not get a release without its
     press. */
  if (status != OV_RENPY_STATUS_OK) return status;
  key.type = OV_RENPY_INPUT_KEY_UP;
  return OVRenPySDL1HostEnqueueInput(&key);
}

/* Asks both sides, since the driver and the host layer keep separate state. WasInit(0) reports on
   all SDL subsystems at once. */
static int still_active(const OVRenPySDL1DriverDescriptorV1 *d) {
  return d->VideoActive() != 0 || d->WasInit(0) != 0 || OVRenPySDL1HostHasGL() != 0 || OVRenPySDL1HostHasAudio() != 0;
}

/* Returns the session's own status unless teardown fails. The runtime may be null: messages are
   then dropped, but the teardown still runs. */
static int end_main_loop(RenPyRuntime *rt, uint32_t status) {
  /* Comes before the driver lookup so that text entry ends even when the lookup fails. */
  OVRenPySDL1HostEndTextInput();
  const OVRenPySDL1DriverDescriptorV1 *d = OVRenPySDL1ExactDriverDescriptor();
  if (d == NULL) {
    if (rt != NULL) runtime_set_error(rt, "selected SDL 1 backend lost its exact driver binding");
    return OV_RENPY_STATUS_FAILURE;
  }
  int answer = (int)status;
  if (still_active(d)) {
    if (rt != NULL) runtime_post_log(rt, OV_RENPY_LOG_WARNING, teardown_warning);
    /* Quit goes first so SDL can release its own subsystems; the two checks below then close only
       the audio or GL that the host still holds. */
    d->Quit();
  }
  if (OVRenPySDL1HostHasAudio() != 0) OVRenPySDL1HostCloseAudio();
  if (OVRenPySDL1HostHasGL() != 0) OVRenPySDL1HostDestroyGL();
  /* Asked again because the calls above report no result here. If something is still active, the
     session fails even when its status was 0. */
  if (still_active(d)) {
    if (rt != NULL) runtime_set_error(rt, "SDL 1 backend survived forced teardown");
    answer = OV_RENPY_STATUS_FAILURE;
  }
  /* Runs even after a failed teardown, and its non-zero code replaces the earlier answer. */
  int ended = OVRenPySDL1HostEndMainLoop();
  if (ended != 0) {
    if (rt != NULL) runtime_set_error(rt, "SDL 1 backend main-loop teardown failed (%d)", ended);
    answer = ended;
  }
  return answer;
}

static const OVRenPyMediaBackendV1 backend = {
    .magic = OV_RENPY_MEDIA_BACKEND_MAGIC,
    .version = OV_RENPY_MEDIA_BACKEND_VERSION,
    .size = OV_RENPY_MEDIA_BACKEND_SIZE,
    .reserved = 0,
    .name = "media-backend-sdl1",
    .variant = "shared-ios-sdl1",
    .check_version = check_version,
    .bind = bind,
    .unbind = unbind,
    .update_geometry = update_geometry,
    .forward_lifecycle = forward_lifecycle,
    .configure_audio_policy = configure_audio_policy,
    .send_input = send_input,
    .send_text = send_text,
    .request_stop = request_stop,
    .begin_main_loop = begin_main_loop,
    .end_main_loop = end_main_loop,
    .capabilities = 1,
    .padding = 0,
    .send_extended_input = OVRenPySDL1HostEnqueueExtendedInput,
};

/* The table is constant and lives as long as the process, so callers neither copy nor free it. */
const OVRenPyMediaBackendV1 *OVRenPySDL1MediaBackend(void) { return &backend; }
