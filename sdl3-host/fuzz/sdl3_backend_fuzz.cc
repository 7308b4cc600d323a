// The SDL 3 host shim's backend entries on the SDL 3 stand-in, with the records the runtime's
// routing hands on (full size, any contents): input, text, extended input with controllers, and
// lifecycle, between SDL restarts of the engine and with injections the SDL 3 build refuses. Every answer is a status code; what reaches the
// SDL 3 build stays in range (motion inside the window, scancodes 1 to 511, buttons 1 to 3,
// wheels within 100, text as given up to its first NUL, at most 8 controllers), and an input
// reset leaves no mouse button held and no controller attached.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "ov_platform/sdl3_control.h"
#include "ov_renpy/media_backend.h"
#include "ov_renpy/runtime_codes.h"
#include "ov_renpy/sdl3_host.h"
#include "ov_renpy/versioned_table.h"

namespace {

constexpr int kWidth = 1080, kHeight = 2400;
const OVRenPyMediaBackendV1 *g_backend = nullptr;
int g_host_view;
const char *const kRefusable[] = {"OpenJoystick", "AttachVirtualJoystick", "SetJoystickVirtualButton",
                                  "SetJoystickVirtualAxis", "StartTextInput", "InitSubSystem"};
constexpr size_t kRefusableCount = sizeof kRefusable / sizeof kRefusable[0];

int OnMainThread() { return 1; }
int Post(void *arg, void (*fn)(void *)) {
  fn(arg);  // the fuzzer's thread is the engine's
  return 0;
}
void Drain() {}
void Cursor(float x, float y, int visible) {
  OV_FUZZ_CHECK(std::isfinite(x) && std::isfinite(y) && (visible == 0 || visible == 1));
}
void Viewport(int, int, const int32_t *) {}

// SDL up with one window and the backend's main loop begun, as the engine starts it.
void StartEngine() {
  if (!OVRenPySDL3_InitSubSystem(SDL_INIT_VIDEO) || OVRenPySDL3_CreateWindow("fuzz", kWidth, kHeight, 0) == nullptr ||
      g_backend->configure_audio_policy(0) != OV_RENPY_STATUS_OK || g_backend->begin_main_loop() != OV_RENPY_STATUS_OK) {
    std::fprintf(stderr, "SDL 3 host did not start\n");
    std::abort();
  }
}

bool Starts(const std::string &text, const char *prefix, std::string &rest) {
  const size_t n = std::strlen(prefix);
  if (text.compare(0, n, prefix) != 0) return false;
  rest = text.substr(n);
  return true;
}

// Checks every call the stand-in took since the last check. `text` is the last text sent.
void CheckCalls(const std::string &text) {
  // Only as many records as are held: the log is cleared after every step.
  std::vector<OVSDL3CallRecord> calls(ov_sdl3_calls(nullptr, 0));
  calls.resize(ov_sdl3_calls(calls.data(), calls.size()));
  for (const OVSDL3CallRecord &call : calls) {
    const std::string line = call.text;
    std::string rest;
    unsigned long long time;
    unsigned window, a;
    float x, y;
    int down;
    if (Starts(line, "OVRenPyMotion ", rest)) {
      OV_FUZZ_CHECK(std::sscanf(rest.c_str(), "%llu,%u,%g,%g", &time, &window, &x, &y) == 4);
      OV_FUZZ_CHECK(x >= 0.0f && x <= kWidth - 1 && y >= 0.0f && y <= kHeight - 1);
    } else if (Starts(line, "OVRenPyKey ", rest)) {
      OV_FUZZ_CHECK(std::sscanf(rest.c_str(), "%llu,%u,%d", &time, &a, &down) == 3);
      OV_FUZZ_CHECK(a >= 1 && a <= 511);
    } else if (Starts(line, "OVRenPyButton ", rest)) {
      OV_FUZZ_CHECK(std::sscanf(rest.c_str(), "%llu,%u,%u,%d", &time, &window, &a, &down) == 4);
      OV_FUZZ_CHECK(a >= 1 && a <= 3);
    } else if (Starts(line, "OVRenPyWheel ", rest)) {
      OV_FUZZ_CHECK(std::sscanf(rest.c_str(), "%llu,%u,%g,%g", &time, &window, &x, &y) == 4);
      OV_FUZZ_CHECK(std::fabs(x) <= 100.0f && std::fabs(y) <= 100.0f);
    } else if (Starts(line, "OVRenPyText ", rest)) {
      // The record keeps the first bytes of the text, which ends at its first NUL.
      const std::string sent = text.substr(0, text.find('\0'));
      OV_FUZZ_CHECK(sent.compare(0, rest.size(), rest) == 0);
    }
  }
  ov_sdl3_clear_calls();
  OV_FUZZ_CHECK(ov_sdl3_joystick_count() <= 8);
}

float AnyOrUnit(OvFuzzInput *in) {
  const uint8_t pick = ov_fuzz_u8(in);
  return pick < 0xF0 ? static_cast<float>(pick) / 239.0f : ov_fuzz_f32(in);
}

int SendInput(OvFuzzInput *in) {
  OVRenPyInputEventV1 e;
  std::memset(&e, 0, sizeof e);
  e.size = sizeof e;
  e.type = ov_fuzz_u8(in) % 9;
  e.time_ms = ov_fuzz_u8(in);
  e.x = AnyOrUnit(in);
  e.y = AnyOrUnit(in);
  const uint8_t code = ov_fuzz_u8(in);
  e.code = code < 0xF0 ? code % 4 : static_cast<int32_t>(ov_fuzz_u32(in));
  return g_backend->send_input(&e);
}

int SendText(OvFuzzInput *in, std::string &text) {
  const size_t n = ov_fuzz_u8(in) * 20u;
  size_t length;
  OvFuzzInput part = {in->data, n < in->size ? n : in->size};
  in->data += part.size, in->size -= part.size;
  uint8_t *bytes = ov_fuzz_rest(&part, &length);
  text.assign(reinterpret_cast<char *>(bytes), length);
  if (ov_fuzz_u8(in) == 0xFF) length = 4097;  // past the limit: refused before it is read
  const int status = g_backend->send_text(reinterpret_cast<char *>(bytes), static_cast<uint32_t>(length));
  if (length == 0 || length > 4096) OV_FUZZ_CHECK(status == OV_RENPY_STATUS_INVALID);
  std::free(bytes);
  return status;
}

int SendExtended(OvFuzzInput *in) {
  OVRenPyExtendedInputEventV1 e;
  std::memset(&e, 0, sizeof e);
  e.size = sizeof e;
  e.type = ov_fuzz_u8(in) % 10;
  e.time_ms = ov_fuzz_u8(in);
  e.device = static_cast<int32_t>(ov_fuzz_u8(in) % 12) - 1;  // a few devices, -1 and 0 among them
  e.control = static_cast<int32_t>(ov_fuzz_u8(in) % 18) - 1;
  static const float values[] = {0.0f, 1.0f, 0.5f, -1.0f, -0.5f, 2.0f};
  const uint8_t pick = ov_fuzz_u8(in);
  e.value = pick < 0xF0 ? values[pick % 6] : ov_fuzz_f32(in);
  e.x = AnyOrUnit(in) * 2.0f - 1.0f;
  e.y = AnyOrUnit(in) * 2.0f - 1.0f;
  e.reserved = ov_fuzz_u8(in) == 0xFF;
  const int status = g_backend->send_extended_input(&e);
  if (e.reserved) OV_FUZZ_CHECK(status == OV_RENPY_STATUS_INVALID);
  return status;
}

int SendLifecycle(OvFuzzInput *in) {
  const uint32_t type = ov_fuzz_u8(in) % 12;
  OVRenPyLifecycleDetailsV1 d;
  std::memset(&d, 0, sizeof d);
  d.size = ov_fuzz_u8(in) < 0xF0 ? sizeof d : 8;  // the shim reads a short record's detail as 0
  d.value = ov_fuzz_u8(in) & 1;
  d.detail = ov_fuzz_u8(in) % 5;
  return g_backend->forward_lifecycle(type, (ov_fuzz_u8(in) & 1) ? &d : nullptr);
}

void Reset() {
  OVRenPyExtendedInputEventV1 reset;
  std::memset(&reset, 0, sizeof reset);
  reset.size = sizeof reset;
  reset.type = OV_RENPY_EXT_RESET_INPUT;
  OV_FUZZ_CHECK(g_backend->send_extended_input(&reset) == OV_RENPY_STATUS_OK);
  OV_FUZZ_CHECK(ov_sdl3_mouse_buttons() == 0);
  OV_FUZZ_CHECK(ov_sdl3_joystick_count() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  (void)argc, (void)argv;
  static OVRenPyAndroidHostBridgeV1 bridge;
  ov_table_fill_header(&bridge, OV_RENPY_HOST_BRIDGE_MAGIC, OV_RENPY_HOST_BRIDGE_VERSION, OV_RENPY_HOST_BRIDGE_SIZE);
  bridge.is_main_thread = OnMainThread;
  bridge.post_main_task = Post;
  bridge.drain_main_tasks = Drain;
  bridge.update_cursor = Cursor;
  bridge.report_viewport = Viewport;
  g_backend = OVRenPySDL3MediaBackend();
  if (OVRenPySDL3AndroidBind(&bridge) == nullptr || g_backend->bind(&g_host_view) != OV_RENPY_STATUS_OK) {
    std::fprintf(stderr, "SDL 3 host did not bind\n");
    std::abort();
  }
  StartEngine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  OvFuzzInput in = {data, size};
  ov_sdl3_clear_calls();
  std::string text;
  for (int steps = 0; in.size > 0 && steps < 64; ++steps) {
    int status = 0;
    switch (ov_fuzz_u8(&in) % 7) {
      case 0: status = SendInput(&in); break;
      case 1: status = SendText(&in, text); break;
      case 2: status = SendExtended(&in); break;
      case 3: status = SendLifecycle(&in); break;
      case 4: Reset(); break;
      case 5: {
        // The SDL 3 build refuses the next call of one of the controller or text steps. (A refused
        // key or button injection leaves SDL's own state apart from the shim's record by design:
        // the record follows the host's request.)
        ov_sdl3_fail_next(kRefusable[ov_fuzz_u8(&in) % kRefusableCount], 1);
        break;
      }
      default:
        // The engine quits SDL and starts it again: controller handles SDL freed are renewed.
        OV_FUZZ_CHECK(g_backend->end_main_loop(nullptr, 0) == 0);
        ov_sdl3_fail_next("InitSubSystem", 0);  // a refusal meant for the gamepad's start
        StartEngine();
        break;
    }
    OV_FUZZ_CHECK(status >= 0 && status <= 7);
    CheckCalls(text);
    SDL_Event event;
    while (OVRenPySDL3_PollEvent(&event)) {
    }  // as the engine's loop takes them
  }
  // No refusal carries over into the next input.
  for (const char *call : kRefusable) ov_sdl3_fail_next(call, 0);
  Reset();
  ov_sdl3_clear_calls();
  return 0;
}
