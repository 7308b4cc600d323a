// The SDL 3 stand-in's virtual joysticks: attach, open, set buttons and axes, and the update that
// turns changed values into joystick events, as SDL's virtual driver does.
#include <sys/mman.h>

#include <cstdint>
#include <cstring>

#include "sdl3_state.h"

using namespace ov_sdl3;

namespace {

// Keeps the virtual joysticks in two shared maps, one from instance id to values and one from open
// handle to instance id, and turns value changes into queued events. A setter resolves its handle
// through both maps and writes only the pending values; OVRenPySDL3_UpdateJoysticks later compares
// those with the reported values and queues one event per difference. The exported calls take
// g_sdl3.mutex first, and the local helpers rely on it being held. A handle can outlive its
// joystick: after a detach the second lookup fails, so the setters refuse it.
VirtualJoystick *joystickOf(const SDL_Joystick *handle) {
  State &s = g_sdl3.state;
  auto open = s.open_joysticks.find(handle);
  if (open == s.open_joysticks.end()) return nullptr;
  auto joystick = s.joysticks.find(open->second);
  return joystick != s.joysticks.end() ? &joystick->second : nullptr;
}

// Queued at once rather than at the next update. The result of pushLocked is dropped, so an attach
// or detach stands even when its event could not be queued.
void pushDeviceEvent(uint32_t type, SDL_JoystickID id) {
  SDL_Event event;
  std::memset(&event, 0, sizeof event);
  event.type = type;
  event.jdevice.which = id;
  pushLocked(event);
}

// A handle of its own per open, never reused while the process lives; null when the region is
// used up (a million opens).
const SDL_Joystick *newJoystickHandle() {
  constexpr size_t kRegion = size_t{1} << 20;
  // A base of 0 means nothing is reserved yet; a failed mmap leaves it at 0, so the next open
  // tries again.
  if (g_sdl3.joystick_handle_base == 0) {
    void *region = mmap(nullptr, kRegion, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (region == MAP_FAILED) return nullptr;
    g_sdl3.joystick_handle_base = reinterpret_cast<uintptr_t>(region);
  }
  // Handles are one byte apart, at offsets 0 to 1048575. Testing before the increment keeps the
  // last one inside the region.
  if (g_sdl3.next_joystick_handle == kRegion) return nullptr;
  return reinterpret_cast<const SDL_Joystick *>(g_sdl3.joystick_handle_base + g_sdl3.next_joystick_handle++);
}

}  // namespace

OV_SDL3_EXPORT SDL_JoystickID OVRenPySDL3_AttachVirtualJoystick(const SDL_VirtualJoystickDesc *desc) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  State &s = g_sdl3.state;
  if (desc == nullptr) {
    record("AttachVirtualJoystick (null)");
    return 0;
  }
  // Recorded before the checks, so refused attaches appear in the call records too.
  record("AttachVirtualJoystick version=%u,type=%u,axes=%u,buttons=%u,button_mask=0x%x,axis_mask=0x%x,name=%s",
         desc->version, desc->type, desc->naxes, desc->nbuttons, desc->button_mask, desc->axis_mask,
         desc->name != nullptr ? desc->name : "(null)");
  // version carries the caller's struct size, so a shorter struct is refused. The limits match the
  // 16 axis slots and the 32 bits of the button masks, which the setters and the update index
  // without further checks.
  if (desc->version < sizeof(SDL_VirtualJoystickDesc) || desc->naxes > 16 || desc->nbuttons > 32) return 0;
  // An injected failure is used up only if the joystick subsystem is up, because the test stops at
  // the first true condition.
  if (!initialised(SDL_INIT_JOYSTICK) || injectedFailure("AttachVirtualJoystick")) return 0;
  VirtualJoystick joystick;
  joystick.id = s.next_joystick_id++;
  joystick.naxes = desc->naxes;
  joystick.nbuttons = desc->nbuttons;
  joystick.name = desc->name != nullptr ? desc->name : "";
  s.joysticks[joystick.id] = joystick;
  pushDeviceEvent(SDL_EVENT_JOYSTICK_ADDED, joystick.id);
  return joystick.id;
}

OV_SDL3_EXPORT bool OVRenPySDL3_DetachVirtualJoystick(SDL_JoystickID instance_id) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  record("DetachVirtualJoystick %u", instance_id);
  State &s = g_sdl3.state;
  // Handles in open_joysticks are left alone and still need closing. An unknown id erases nothing
  // and queues no event.
  if (s.joysticks.erase(instance_id) == 0) return false;
  pushDeviceEvent(SDL_EVENT_JOYSTICK_REMOVED, instance_id);
  return true;
}

OV_SDL3_EXPORT SDL_Joystick *OVRenPySDL3_OpenJoystick(SDL_JoystickID instance_id) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  record("OpenJoystick %u", instance_id);
  State &s = g_sdl3.state;
  if (s.joysticks.count(instance_id) == 0 || injectedFailure("OpenJoystick")) return nullptr;
  // Opening one joystick twice gives two handles that share its pending values; closing one leaves
  // the other working.
  const SDL_Joystick *handle = newJoystickHandle();
  if (handle == nullptr) return nullptr;
  s.open_joysticks[handle] = instance_id;
  return const_cast<SDL_Joystick *>(handle);
}

OV_SDL3_EXPORT SDL_Joystick *OVRenPySDL3_GetJoystickFromID(SDL_JoystickID instance_id) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  record("GetJoystickFromID %u", instance_id);
  // The map is ordered by address and handles are given out upwards, so the earliest handle still
  // open wins.
  for (const auto &open : g_sdl3.state.open_joysticks)
    if (open.second == instance_id && g_sdl3.state.joysticks.count(instance_id) != 0)
      return const_cast<SDL_Joystick *>(open.first);
  return nullptr;
}

OV_SDL3_EXPORT void OVRenPySDL3_CloseJoystick(SDL_Joystick *joystick) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  State &s = g_sdl3.state;
  // Looked up before recording so that the record can name the id; an unknown handle is logged as
  // 0 and ignored.
  auto open = s.open_joysticks.find(joystick);
  record("CloseJoystick %u", open != s.open_joysticks.end() ? open->second : 0u);
  if (open != s.open_joysticks.end()) s.open_joysticks.erase(open);
}

OV_SDL3_EXPORT bool OVRenPySDL3_SetJoystickVirtualButton(SDL_Joystick *joystick, int button, bool down) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  VirtualJoystick *state = joystickOf(joystick);
  record("SetJoystickVirtualButton %u,%d,%d", state != nullptr ? state->id : 0u, button, down ? 1 : 0);
  if (state == nullptr || button < 0 || button >= state->nbuttons || injectedFailure("SetJoystickVirtualButton"))
    return false;
  // Button 2 gives mask 4. The range check above keeps the shift below 32.
  const uint32_t mask = 1u << button;
  state->pending_buttons = down ? (state->pending_buttons | mask) : (state->pending_buttons & ~mask);
  return true;
}

OV_SDL3_EXPORT bool OVRenPySDL3_SetJoystickVirtualAxis(SDL_Joystick *joystick, int axis, int16_t value) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  VirtualJoystick *state = joystickOf(joystick);
  record("SetJoystickVirtualAxis %u,%d,%d", state != nullptr ? state->id : 0u, axis, value);
  if (state == nullptr || axis < 0 || axis >= state->naxes || injectedFailure("SetJoystickVirtualAxis")) return false;
  // Only the last value before an update counts: moving an axis from 0 to 500 and back to 0
  // produces no event.
  state->pending_axes[axis] = value;
  return true;
}

OV_SDL3_EXPORT void OVRenPySDL3_UpdateJoysticks(void) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  record("UpdateJoysticks");
  for (auto &entry : g_sdl3.state.joysticks) {
    VirtualJoystick &j = entry.second;
    for (int axis = 0; axis < j.naxes; ++axis) {
      if (j.pending_axes[axis] == j.axes[axis]) continue;
      // Committed before the push, so an event the queue refuses is not tried again at the next
      // update.
      j.axes[axis] = j.pending_axes[axis];
      SDL_Event event;
      std::memset(&event, 0, sizeof event);
      event.type = SDL_EVENT_JOYSTICK_AXIS_MOTION;
      event.jaxis.which = j.id;
      event.jaxis.axis = static_cast<uint8_t>(axis);
      event.jaxis.value = j.axes[axis];
      pushLocked(event);
    }
    for (int button = 0; button < j.nbuttons; ++button) {
      const uint32_t mask = 1u << button;
      // With pending bits 101 and reported bits 001, only button 2 differs, and it is reported as
      // down.
      if ((j.pending_buttons & mask) == (j.buttons & mask)) continue;
      const bool down = (j.pending_buttons & mask) != 0;
      SDL_Event event;
      std::memset(&event, 0, sizeof event);
      event.type = down ? SDL_EVENT_JOYSTICK_BUTTON_DOWN : SDL_EVENT_JOYSTICK_BUTTON_UP;
      event.jbutton.which = j.id;
      event.jbutton.button = static_cast<uint8_t>(button);
      event.jbutton.down = down;
      pushLocked(event);
    }
    // Copied after the loop because each comparison above needs the old bits.
    j.buttons = j.pending_buttons;
  }
}
