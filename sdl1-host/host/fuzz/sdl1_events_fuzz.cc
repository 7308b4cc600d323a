// The SDL 1.2 layer's host records from the bridge, through the public entry points, into the real
// SDL 1.2 core and back out of SDL_PollEvent as a game reads them: input, extended input, text,
// lifecycle and geometry records in blocks of exactly the size they claim, stop requests, the
// main-loop gate, and runs long enough to fill the host queue. Checked against a model of the
// queue: every answer is the status the rules give, the host queue holds at most its capacity
// (a stop excepted), each text decodes by the Unicode table and reaches the game as exactly its
// scalars in UTF-16 (a prefix of them when the core's own queue of 127 events overflowed, nothing
// invented), and every pointer event lands inside the video mode.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_input.h"
#include "ov_renpy/runtime_codes.h"
#include "ov_renpy/sdl1_host.h"
#include "sdl1_fixture.h"
#include "utf8_reference.h"

namespace {

constexpr int kWidth = 640, kHeight = 360;
// SDL 1.2's event queue is a ring of 128 slots, one always free.
constexpr size_t kCoreQueueEvents = 127;

// What the host queue holds, as the rules say it must.
struct Model {
  bool gate_open = true;
  size_t queued = 0;              // records in the host queue
  std::vector<uint16_t> units;    // UTF-16 units of queued text, NULs left out (a key has them too)
};
Model model;

bool Refused(uint32_t claimed, uint32_t full) { return claimed == OV_FUZZ_NULL_RECORD || claimed < full; }

bool InUnit(float v) { return std::isfinite(v) && v >= 0.0f && v <= 1.0f; }

// The status a record that passed its own checks gets from the queue, the model updated.
int Admit(size_t records) {
  if (!model.gate_open) return OV_SDL1_OUT_OF_ORDER;
  if (model.queued + records > OV_SDL1_EVENT_QUEUE_CAPACITY) return OV_SDL1_UNAVAILABLE;
  model.queued += records;
  return OV_SDL1_OK;
}

float Coordinate(OvFuzzInput *in) {
  // Mostly inside the unit range, so that pointer records get through; sometimes any float.
  const uint8_t pick = ov_fuzz_u8(in);
  if (pick < 200) return static_cast<float>(pick) / 199.0f;
  return ov_fuzz_f32(in);
}

void SendInput(OvFuzzInput *in) {
  OVRenPyInputEventV1 e;
  std::memset(&e, 0, sizeof e);
  const uint32_t claimed = ov_fuzz_claimed_size(in, sizeof e);
  e.type = ov_fuzz_u8(in) % 9;
  e.pointer_id = static_cast<int8_t>(ov_fuzz_u8(in));
  e.x = Coordinate(in);
  e.y = Coordinate(in);
  e.code = static_cast<int32_t>(ov_fuzz_u32(in) % 600);
  void *block = ov_fuzz_record_block(&e, sizeof e, claimed);
  const int status = OVRenPySDL1HostEnqueueInput(static_cast<OVRenPyInputEventV1 *>(block));
  std::free(block);
  const bool pointer = e.type >= OV_RENPY_INPUT_POINTER_DOWN && e.type <= OV_RENPY_INPUT_POINTER_CANCEL;
  if (Refused(claimed, sizeof e) || (pointer && !(InUnit(e.x) && InUnit(e.y)))) {
    OV_FUZZ_CHECK(status == OV_SDL1_INVALID);
  } else {
    OV_FUZZ_CHECK(status == Admit(1));
  }
}

void SendExtended(OvFuzzInput *in) {
  OVRenPyExtendedInputEventV1 e;
  std::memset(&e, 0, sizeof e);
  const uint32_t claimed = ov_fuzz_claimed_size(in, sizeof e);
  e.type = ov_fuzz_u8(in) % 9;
  e.device = static_cast<int8_t>(ov_fuzz_u8(in));
  e.control = static_cast<int32_t>(ov_fuzz_u32(in) % 0x110);
  e.value = ov_fuzz_f32(in);
  e.x = ov_fuzz_f32(in);
  e.y = ov_fuzz_f32(in);
  void *block = ov_fuzz_record_block(&e, sizeof e, claimed);
  const int status = OVRenPySDL1HostEnqueueExtendedInput(static_cast<OVRenPyExtendedInputEventV1 *>(block));
  std::free(block);
  OV_FUZZ_CHECK(status == (Refused(claimed, sizeof e) ? OV_SDL1_INVALID : Admit(1)));
}

void SendText(OvFuzzInput *in) {
  const uint8_t shape = ov_fuzz_u8(in);
  size_t n = static_cast<size_t>(ov_fuzz_u8(in)) * 24u;
  if (n > in->size) n = in->size;
  OvFuzzInput part = {in->data, n};
  in->data += n, in->size -= n;
  size_t length;
  uint8_t *text = ov_fuzz_rest(&part, &length);  // exact size, no NUL after it
  if (shape == 0xFE) {
    // Past the byte limit: the same bytes repeated to one more than it.
    const size_t over = OV_SDL1_TEXT_BYTES_MAX + 1;
    auto *big = static_cast<uint8_t *>(std::malloc(over));
    for (size_t i = 0; i < over; ++i) big[i] = length ? text[i % length] : 'a';
    std::free(text);
    text = big;
    length = over;
  }
  const bool null_text = shape == 0xFF;
  std::vector<uint32_t> scalars(length ? length : 1);
  size_t count = 0;
  const bool well_formed = ov_fuzz_utf8_decode(text, length, scalars.data(), &count);
  const int status = OVRenPySDL1HostEnqueueText(null_text ? nullptr : text, static_cast<uint32_t>(length));
  std::free(text);
  if (null_text || length > OV_SDL1_TEXT_BYTES_MAX || !well_formed) {
    OV_FUZZ_CHECK(status == OV_SDL1_INVALID);
    return;
  }
  const int expected = Admit(count);
  OV_FUZZ_CHECK(status == expected);
  if (status != OV_SDL1_OK) return;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t c = scalars[i];
    if (c == 0) continue;
    if (c <= 0xFFFF) {
      model.units.push_back(static_cast<uint16_t>(c));
    } else {
      model.units.push_back(static_cast<uint16_t>(0xD800 + ((c - 0x10000) >> 10)));
      model.units.push_back(static_cast<uint16_t>(0xDC00 + (c & 0x3FF)));
    }
  }
}

void SendLifecycle(OvFuzzInput *in) {
  static const uint32_t types[] = {0,
                                   OV_RENPY_LIFECYCLE_RESUME,
                                   OV_RENPY_LIFECYCLE_START,
                                   OV_RENPY_LIFECYCLE_LOW_MEMORY,
                                   OV_RENPY_LIFECYCLE_SURFACE_CHANGED,
                                   OV_RENPY_LIFECYCLE_AUDIO_INTERRUPT_BEGIN,
                                   OV_RENPY_LIFECYCLE_AUDIO_INTERRUPT_END,
                                   OV_RENPY_LIFECYCLE_AUDIO_OUTPUT_RESTART,
                                   OV_RENPY_LIFECYCLE_PAUSE,
                                   OV_RENPY_LIFECYCLE_STOP,
                                   OV_RENPY_LIFECYCLE_TERMINATE,
                                   99};
  const uint32_t type = types[ov_fuzz_u8(in) % (sizeof types / sizeof types[0])];
  OVRenPyLifecycleDetailsV1 d;
  std::memset(&d, 0, sizeof d);
  const bool with_details = ov_fuzz_u8(in) & 1;
  const uint32_t claimed = ov_fuzz_claimed_size(in, sizeof d);
  d.value = ov_fuzz_u8(in);
  d.detail = ov_fuzz_u8(in) % 4;
  void *block = with_details ? ov_fuzz_record_block(&d, sizeof d, claimed) : nullptr;
  const int status = OVRenPySDL1HostForwardLifecycle(type, static_cast<OVRenPyLifecycleDetailsV1 *>(block));
  std::free(block);
  if (with_details && claimed != OV_FUZZ_NULL_RECORD && claimed < sizeof d) {
    OV_FUZZ_CHECK(status == OV_SDL1_INVALID);
  } else {
    // With the gate closed the policy still applies and the record is dropped as done.
    OV_FUZZ_CHECK(status == (model.gate_open ? Admit(1) : OV_SDL1_OK));
  }
}

void SendGeometry(OvFuzzInput *in) {
  OVRenPyHostGeometryV1 g;
  std::memset(&g, 0, sizeof g);
  uint32_t claimed = ov_fuzz_claimed_size(in, sizeof g);
  if (ov_fuzz_u8(in) & 1) claimed = 32;  // the oldest record, without the orientation
  g.width = ov_fuzz_f32(in);
  g.height = ov_fuzz_f32(in);
  g.scale = ov_fuzz_f32(in);
  for (float &inset : g.insets) inset = ov_fuzz_f32(in);
  g.orientation = ov_fuzz_u8(in);
  void *block = ov_fuzz_record_block(&g, sizeof g, claimed);
  const int status = OVRenPySDL1HostUpdateGeometry(static_cast<OVRenPyHostGeometryV1 *>(block));
  std::free(block);
  const bool sane = claimed != OV_FUZZ_NULL_RECORD && claimed >= 32 && std::isfinite(g.scale) && g.scale > 0.0f &&
                    std::isfinite(g.width) && g.width > 0.0f && std::isfinite(g.height) && g.height > 0.0f;
  // The window's size does not change, so no surface-changed record is queued.
  OV_FUZZ_CHECK(status == (sane ? OV_SDL1_OK : OV_SDL1_INVALID));
}

void Fill(OvFuzzInput *in) {
  const size_t records = static_cast<size_t>(ov_fuzz_u8(in)) * 8u;
  OVRenPyInputEventV1 e;
  std::memset(&e, 0, sizeof e);
  e.size = sizeof e;
  e.type = OV_RENPY_INPUT_POINTER_MOVE;
  e.x = e.y = 0.5f;
  for (size_t i = 0; i < records; ++i) OV_FUZZ_CHECK(OVRenPySDL1HostEnqueueInput(&e) == Admit(1));
}

void Stop() {
  // A stop is queued ahead of everything and never refused for capacity.
  OV_FUZZ_CHECK(OVRenPySDL1HostRequestStop() == (model.gate_open ? OV_SDL1_OK : OV_SDL1_OUT_OF_ORDER));
  if (model.gate_open) ++model.queued;
}

void ToggleGate() {
  if (model.gate_open) {
    OV_FUZZ_CHECK(OVRenPySDL1HostEndMainLoop() == OV_SDL1_OK);
  } else {
    OV_FUZZ_CHECK(OVRenPySDL1HostBeginMainLoop() == OV_SDL1_OK);
  }
  // Either way the host queue starts empty.
  model.gate_open = !model.gate_open;
  model.queued = 0;
  model.units.clear();
}

// Everything the game's loop reads now, checked against what was queued.
void Pump() {
  SDL_Surface *screen = SDL_GetVideoSurface();
  OV_FUZZ_CHECK(screen != nullptr);
  std::vector<uint16_t> units;
  size_t events = 0;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    ++events;
    switch (e.type) {
      case SDL_KEYDOWN:
        if (e.key.keysym.sym == SDLK_UNKNOWN && e.key.keysym.scancode == 0 && e.key.keysym.unicode != 0) {
          units.push_back(e.key.keysym.unicode);
        }
        break;
      case SDL_MOUSEMOTION:
        OV_FUZZ_CHECK(e.motion.x < screen->w && e.motion.y < screen->h);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        OV_FUZZ_CHECK(e.button.button >= SDL_BUTTON_LEFT && e.button.button <= SDL_BUTTON_WHEELDOWN);
        OV_FUZZ_CHECK(e.button.x < screen->w && e.button.y < screen->h);
        break;
      case SDL_VIDEORESIZE:
        OV_FUZZ_CHECK(e.resize.w > 0 && e.resize.h > 0);
        break;
      default:
        break;
    }
  }
  // The pump emptied the host queue. Events past the core's queue are dropped at its tail, so what
  // arrived is a prefix of what was sent, and all of it unless the core's queue was full.
  OV_FUZZ_CHECK(units.size() <= model.units.size());
  OV_FUZZ_CHECK(std::equal(units.begin(), units.end(), model.units.begin()));
  if (events < kCoreQueueEvents) OV_FUZZ_CHECK(units.size() == model.units.size());
  model.queued = 0;
  model.units.clear();
  HostEvent left{};
  left.size = OV_SDL1_HOST_EVENT_SIZE;
  OV_FUZZ_CHECK(OVRenPySDL1HostDequeueEvent(&left) == 0);
}

void Reset() {
  // Each run starts with the gate open, both queues empty and nothing held.
  if (!model.gate_open) ToggleGate();
  OVRenPyExtendedInputEventV1 reset{};
  reset.size = sizeof reset;
  reset.type = OV_RENPY_EXT_RESET_INPUT;
  OV_FUZZ_CHECK(OVRenPySDL1HostEnqueueExtendedInput(&reset) == Admit(1));
  Pump();
  OVRenPySDL1HostConfigureAudioPolicy();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  (void)argc, (void)argv;
  // The layer's own drivers, whatever SDL 2's driver variables (set for the other fuzzers) name.
  unsetenv("SDL_VIDEODRIVER");
  unsetenv("SDL_AUDIODRIVER");
  ov_sdl1_test_host_start(kWidth, kHeight);
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) != 0 ||
      SDL_SetVideoMode(kWidth, kHeight, 0, SDL_OPENGL) == nullptr) {
    std::fprintf(stderr, "SDL 1.2: %s\n", SDL_GetError());
    std::abort();
  }
  SDL_EnableUNICODE(1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  OvFuzzInput in = {data, size};
  Reset();
  for (int steps = 0; in.size > 0 && steps < 96; ++steps) {
    switch (ov_fuzz_u8(&in) % 10) {
      case 0: SendInput(&in); break;
      case 1: SendExtended(&in); break;
      case 2: SendText(&in); break;
      case 3: SendLifecycle(&in); break;
      case 4: SendGeometry(&in); break;
      case 5: Fill(&in); break;
      case 6: Stop(); break;
      case 7: ToggleGate(); break;
      default: Pump(); break;
    }
  }
  Pump();
  return 0;
}
