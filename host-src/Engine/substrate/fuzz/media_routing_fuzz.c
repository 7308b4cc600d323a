/* The runtime's routing entries in front of the SDL 2 backend on real SDL (dummy driver): a run of
 * input, text, extended input, lifecycle and geometry records, each in a block of exactly the size
 * it claims, against a running runtime with its control channel claimed. Every answer must be a
 * status code, and the text rule must agree with the well-formed UTF-8 table of Unicode 3.9. */
#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "fuzz_input.h"
#include "utf8_reference.h"
#include "host_bridge_client.h"
#include "media_routing.h"
#include "ov_renpy/runtime_codes.h"
#include "runtime_object.h"
#include "sdl2_backend.h"
#include "sdl2_backend_seams.h"

/* Set up once in LLVMFuzzerInitialize and shared by all inputs, so whatever one input leaves
   behind has to be undone at the start of the next. */
static RenPyRuntime runtime;
static int host_view;
static SDL_Window *window;

static int on_main_thread(void) { return 1; }
static void drain(void) {}
static void cursor(float x, float y, int visible) { (void)x, (void)y, (void)visible; }
static void viewport(int w, int h, const int32_t rect[4]) { (void)w, (void)h, (void)rect; }
/* Serves as both entries of the focus source, so the hidden window counts as the focused one. */
static SDL_Window *focus(void) { return window; }

/* The runtime's reporting entries the backend calls. */
void runtime_post_log(RenPyRuntime *rt, uint32_t level, const char *text) {
  OV_FUZZ_CHECK(rt == &runtime && level <= 3 && text != NULL);
}
void runtime_set_error(RenPyRuntime *rt, const char *format, ...) {
  OV_FUZZ_CHECK(rt == &runtime && format != NULL);
}

int LLVMFuzzerInitialize(int *argc, char ***argv) {
  (void)argc, (void)argv;
  /* The final 0 keeps a value already in the environment, so a run can still choose other drivers. */
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  /* Static, so it outlives this call and the entries not filled in below are null. */
  static OVRenPyAndroidHostBridgeV1 bridge;
  ov_table_fill_header(&bridge, OV_RENPY_HOST_BRIDGE_MAGIC, OV_RENPY_HOST_BRIDGE_VERSION, OV_RENPY_HOST_BRIDGE_SIZE);
  bridge.is_main_thread = on_main_thread;
  bridge.drain_main_tasks = drain;
  bridge.update_cursor = cursor;
  bridge.report_viewport = viewport;
  host_bridge_bind(&bridge);
  static const Sdl2FocusSource source = {focus, focus};
  sdl2_backend_set_focus_source(&source);
  /* The window is hidden, and without this hint SDL drops joystick events while the application
     has no focus. */
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0 ||
      (window = SDL_CreateWindow("fuzz", 0, 0, 640, 360, SDL_WINDOW_HIDDEN)) == NULL) {
    fprintf(stderr, "SDL: %s\n", SDL_GetError());
    abort();
  }
  const OVRenPyMediaBackendV1 *backend = sdl2_media_backend();
  if (backend->bind(&host_view) != 0 || backend->begin_main_loop() != 0) abort();
  control_channel_init(&runtime.control);
  /* The channel must be initialised before it can be claimed; the claim then holds for the life of
     the process. */
  if (control_channel_claim(&runtime.control) != 0) abort();
  runtime.backend.host_view = &host_view;
  runtime.backend.backend = backend;
  atomic_store(&runtime.state, OV_RENPY_STATE_RUNNING);
  return 0;
}

/* Well-formed UTF-8 without the control characters. */
static bool reference_text(const uint8_t *s, size_t n) {
  /* The accepted length is 1 to 4096 bytes, counted in bytes and not in characters. */
  if (n == 0 || n > 4096) return false;
  for (size_t i = 0; i < n;) {
    uint32_t scalar;
    const size_t len = ov_fuzz_utf8_next(s + i, n - i, &scalar);
    if (len == 0) return false;
    /* The test is on decoded scalars, not bytes: U+0085 is refused, while U+00C0, encoded C3 80,
       passes although its second byte lies in 0x80 to 0x9F. Tab and newline are below 0x20 and
       refused too. */
    if (scalar < 0x20 || scalar == 0x7F || (scalar >= 0x80 && scalar <= 0x9F)) return false;
    i += len;
  }
  return true;
}

static int send_input(OvFuzzInput *in) {
  OVRenPyInputEventV1 e;
  memset(&e, 0, sizeof e);
  uint32_t claimed = ov_fuzz_claimed_size(in, sizeof e);
  e.type = ov_fuzz_u8(in) % 9;
  e.pointer_id = (int8_t)ov_fuzz_u8(in);
  e.x = ov_fuzz_f32(in);
  e.y = ov_fuzz_f32(in);
  /* The cast comes before the remainder, so codes run from -599 to 599 and negative ones are
     covered. */
  e.code = (int32_t)ov_fuzz_u32(in) % 600;
  /* Set for only one byte value in 256, because a non-zero value gets the event refused and would
     hide the other paths. */
  e.modifiers = ov_fuzz_u8(in) == 0xFF;
  void *block = ov_fuzz_record_block(&e, sizeof e, claimed);
  /* Taken before the call, which may change it; the last check needs the old value. */
  uint32_t was_down = runtime.backend.pointer_down;
  int status = runtime_send_input(&runtime, block);
  free(block);
  if (claimed < sizeof e || claimed == OV_FUZZ_NULL_RECORD) OV_FUZZ_CHECK(status == OV_RENPY_STATUS_INVALID);
  uint32_t state = atomic_load(&runtime.state);
  /* The refusal is only demanded in these two states; for a runtime that is merely created the
     check makes no claim. */
  bool taken = state == OV_RENPY_STATE_RUNNING || state == OV_RENPY_STATE_STOPPING;
  if (e.modifiers && claimed >= sizeof e && claimed != OV_FUZZ_NULL_RECORD && taken)
    OV_FUZZ_CHECK(status == OV_RENPY_STATUS_INPUT_REFUSED);
  /* A pointer-down is accepted only when no pointer was down before, and must leave one down. */
  if (status == 0 && e.type == OV_RENPY_INPUT_POINTER_DOWN) OV_FUZZ_CHECK(!was_down && runtime.backend.pointer_down);
  return status;
}

static int send_text(OvFuzzInput *in) {
  /* Reaches 255 * 24 = 6120 bytes, so lengths on both sides of the 4096 limit occur. */
  size_t n = ov_fuzz_u8(in) * 24u;
  if (n > in->size) n = in->size;
  /* The text gets its own slice of the input, so the steps after it still have bytes to read. */
  OvFuzzInput part = {in->data, n};
  in->data += n, in->size -= n;
  size_t length;
  uint8_t *text = ov_fuzz_rest(&part, &length); /* no NUL after it */
  /* A lone 0xEE byte stands for a null pointer with length 1. It is not well-formed UTF-8 by
     itself, so no acceptable text is lost. */
  bool null_text = length == 1 && text[0] == 0xEE;
  const char *given = null_text ? NULL : (const char *)text;
  bool acceptable = runtime_text_acceptable(given, (uint32_t)length);
  OV_FUZZ_CHECK(acceptable == (!null_text && reference_text(text, length)));
  int status = runtime_send_text(&runtime, given, (uint32_t)length);
  /* Checked in one direction only: acceptable text may still be turned down for another reason. */
  if (!acceptable) OV_FUZZ_CHECK(status == OV_RENPY_STATUS_INVALID);
  free(text);
  return status;
}

static int send_extended(OvFuzzInput *in) {
  OVRenPyExtendedInputEventV1 e;
  memset(&e, 0, sizeof e);
  uint32_t claimed = ov_fuzz_claimed_size(in, sizeof e);
  e.type = ov_fuzz_u8(in) % 10;
  e.device = (int8_t)ov_fuzz_u8(in);
  e.control = (int8_t)ov_fuzz_u8(in);
  e.value = ov_fuzz_f32(in);
  e.x = ov_fuzz_f32(in);
  e.y = ov_fuzz_f32(in);
  e.reserved = ov_fuzz_u8(in) == 0xFF;
  void *block = ov_fuzz_record_block(&e, sizeof e, claimed);
  int status = runtime_send_extended_input(&runtime, block);
  free(block);
  /* Unlike the modifiers of a plain input event, a non-zero reserved field must be answered as
     invalid whatever the state. */
  if (claimed < sizeof e || claimed == OV_FUZZ_NULL_RECORD || e.reserved) OV_FUZZ_CHECK(status == OV_RENPY_STATUS_INVALID);
  return status;
}

static int send_lifecycle(OvFuzzInput *in) {
  uint32_t type = ov_fuzz_u8(in) % 12;
  OVRenPyLifecycleDetailsV1 d;
  memset(&d, 0, sizeof d);
  /* The details are drawn from the input even when they are then left out, so the bytes consumed
     do not depend on this bit. */
  bool with_details = ov_fuzz_u8(in) & 1;
  uint32_t claimed = ov_fuzz_claimed_size(in, sizeof d);
  d.value = ov_fuzz_u8(in);
  d.detail = ov_fuzz_u8(in) % 4;
  void *block = with_details ? ov_fuzz_record_block(&d, sizeof d, claimed) : NULL;
  int status = runtime_forward_lifecycle_with_details(&runtime, type, block);
  free(block);
  /* The type alone decides this: 0 and anything above the maximum are invalid with or without
     details. */
  if (type == 0 || type > OV_RENPY_LIFECYCLE_MAX) OV_FUZZ_CHECK(status == OV_RENPY_STATUS_INVALID);
  return status;
}

static int send_geometry(OvFuzzInput *in) {
  OVRenPyHostGeometryV1 g;
  memset(&g, 0, sizeof g);
  uint32_t claimed = ov_fuzz_claimed_size(in, sizeof g);
  /* Half of the records claim 32 bytes whatever size was drawn, so that this size is met often. */
  if (ov_fuzz_u8(in) & 1) claimed = 32;
  g.width = ov_fuzz_f32(in);
  g.height = ov_fuzz_f32(in);
  g.scale = ov_fuzz_f32(in);
  for (int i = 0; i < 4; ++i) g.insets[i] = ov_fuzz_f32(in);
  g.orientation = ov_fuzz_u8(in);
  void *block = ov_fuzz_record_block(&g, sizeof g, claimed);
  int status = runtime_update_host_geometry(&runtime, block);
  free(block);
  return status;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  OvFuzzInput in = {data, size};
  /* Each run starts from a running runtime with nothing held. */
  atomic_store(&runtime.state, OV_RENPY_STATE_RUNNING);
  /* Lets go of anything the previous input left held. The state is set to running first because
     that input may have ended in another one. */
  OVRenPyExtendedInputEventV1 reset = {.size = sizeof reset, .type = OV_RENPY_EXT_RESET_INPUT};
  OV_FUZZ_CHECK(runtime_send_extended_input(&runtime, &reset) == 0);
  OV_FUZZ_CHECK(!runtime.backend.pointer_down);
  /* At most 64 steps, which bounds the time a single input can take. */
  for (int steps = 0; in.size > 0 && steps < 64; ++steps) {
    int status;
    switch (ov_fuzz_u8(&in) % 6) {
      case 0: status = send_input(&in); break;
      case 1: status = send_text(&in); break;
      case 2: status = send_extended(&in); break;
      case 3: status = send_lifecycle(&in); break;
      case 4: status = send_geometry(&in); break;
      default: {
        /* Later steps of the same input then meet the new state; the created state shows how the
           entries answer outside a session. */
        static const uint32_t states[] = {OV_RENPY_STATE_RUNNING, OV_RENPY_STATE_STOPPING, OV_RENPY_STATE_CREATED};
        atomic_store(&runtime.state, states[ov_fuzz_u8(&in) % 3]);
        status = 0;
      }
    }
    OV_FUZZ_CHECK(status >= 0 && status <= 7);
    /* Emptying SDL's queue only on some steps lets events pile up across several records as well
       as being cleared after one. */
    if (ov_fuzz_u8(&in) & 1) {
      SDL_PumpEvents();
      SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
  }
  /* Leaves the queue empty, so the next input does not start with this one's events. */
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  return 0;
}
