// Stand-in for the application's SDL 3 build (libSDL3.so, exports under SDL3_0.0.0): version,
// subsystems with SDL's reference counts and dependencies, hints and the thread-safe event
// queue. The parts a host never reaches (rendering, real audio) are not here.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "sdl3_state.h"

namespace ov_sdl3 {

// The one instance that the exported calls share: its mutex guards the state, and its condition
// variable wakes waiters when an event is queued.
Global g_sdl3;

namespace {

std::atomic<uint64_t> g_nextThread{1};
// 0 means that this thread has no number yet, which works because the counter starts at 1.
thread_local uint64_t t_thread = 0;
// The text of the last text event this thread took, as SDL keeps it until the next poll.
thread_local std::string t_lastText;

// What initialising a subsystem also initialises, as SDL 3 does.
SDL_InitFlags withDependencies(SDL_InitFlags flags) {
  // Has to run before the next test: a gamepad brings in the joystick, and the joystick in turn
  // brings in events.
  if (flags & SDL_INIT_GAMEPAD) flags |= SDL_INIT_JOYSTICK;
  if (flags & (SDL_INIT_JOYSTICK | SDL_INIT_VIDEO | SDL_INIT_AUDIO)) flags |= SDL_INIT_EVENTS;
  return flags;
}

// Turns a flag into its index in subsystem_refs: 0x20 gives 5. The flag must be a single set bit,
// as the builtin has no defined result for 0.
int bitOf(SDL_InitFlags flag) { return __builtin_ctz(flag); }

// Needs the mutex held. With a null event it only reports whether something is waiting and leaves
// the queue as it is.
bool takeLocked(SDL_Event *event) {
  State &s = g_sdl3.state;
  if (s.queue.empty()) return false;
  if (event != nullptr) {
    QueuedEvent queued = std::move(s.queue.front());
    s.queue.pop_front();
    *event = queued.event;
    if (queued.event.type == SDL_EVENT_TEXT_INPUT) {
      // The queued text would die with this block, so it moves to the thread's own string before
      // the event is pointed at it. The pointer holds until this thread takes its next text event.
      t_lastText = std::move(queued.text);
      event->text.text = t_lastText.c_str();
    }
    record("TakeEvent 0x%x", event->type);
  }
  return true;
}

}  // namespace

uint64_t threadNumber() {
  // Each thread draws its number on first use and keeps it, so log records can be matched to
  // threads without a lock.
  if (t_thread == 0) t_thread = g_nextThread.fetch_add(1);
  return t_thread;
}

// The caller must hold the mutex, since both the counter and the log change here.
void record(const char *format, ...) {
  State &s = g_sdl3.state;
  OVSDL3CallRecord call{};
  call.sequence = s.next_call++;
  call.thread = threadNumber();
  va_list args;
  va_start(args, format);
  // Text that is too long is cut to fit and still terminated.
  vsnprintf(call.text, sizeof call.text, format, args);
  va_end(args);
  // The oldest record makes way at the limit, while the sequence numbers run on.
  if (s.calls.size() == OV_SDL3_CALL_LOG_MAX) s.calls.pop_front();
  s.calls.push_back(call);
}

// Each call uses up one step of the plan, so an exported function should ask once per call, with
// the mutex held. The callers record first, so calls that fail by injection show up in the log
// too.
bool injectedFailure(const char *function) {
  auto it = g_sdl3.state.failures.find(function);
  if (it == g_sdl3.state.failures.end() || it->second.count <= 0) return false;
  // Calls to let through are used up before any failure is counted.
  if (it->second.skip > 0) {
    --it->second.skip;
    return false;
  }
  --it->second.count;
  g_sdl3.state.error = std::string(function) + " failed (injected)";
  return true;
}

bool initialised(SDL_InitFlags flag) { return g_sdl3.state.subsystem_refs[bitOf(flag)] > 0; }

uint64_t nowNs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

bool pushLocked(const SDL_Event &event, const char *text) {
  State &s = g_sdl3.state;
  // A full queue and a stopped event subsystem give the same answer, and nothing is queued in
  // either case.
  if (!initialised(SDL_INIT_EVENTS) || s.queue.size() >= kQueueLimit) return false;
  // The text is copied because the caller's pointer need not outlive the call.
  QueuedEvent queued{event, text != nullptr ? std::string(text) : std::string()};
  if (queued.event.common.timestamp == 0) queued.event.common.timestamp = nowNs();
  // The caller's pointer is dropped here; takeLocked fills in one to its own copy when the event
  // is taken.
  if (queued.event.type == SDL_EVENT_TEXT_INPUT) queued.event.text.text = nullptr;
  s.queue.push_back(std::move(queued));
  g_sdl3.queued.notify_all();
  return true;
}

// Runs when a subsystem's count reaches zero, with the mutex held, and drops what belongs to it.
// Audio and gamepad keep nothing that needs dropping here.
void subsystemEnded(SDL_InitFlags flag) {
  State &s = g_sdl3.state;
  switch (flag) {
    case SDL_INIT_EVENTS:
      s.queue.clear();
      s.watches.clear();
      break;
    case SDL_INIT_VIDEO:
      s.windows.clear();
      // The focus pointers refer to the windows just destroyed, so they must go with them.
      s.keyboard_focus = s.mouse_focus = nullptr;
      break;
    case SDL_INIT_JOYSTICK:
      // SDL's virtual driver detaches every device at its quit; handles die with it.
      s.joysticks.clear();
      s.open_joysticks.clear();
      break;
    default:
      break;
  }
}

}  // namespace ov_sdl3

using namespace ov_sdl3;

namespace {

void releaseLocked(SDL_InitFlags flags) {
  State &s = g_sdl3.state;
  // Dependants end before what they depend on.
  for (SDL_InitFlags flag : {SDL_INIT_GAMEPAD, SDL_INIT_JOYSTICK, SDL_INIT_VIDEO, SDL_INIT_AUDIO, SDL_INIT_EVENTS}) {
    if ((flags & flag) == 0) continue;
    int &refs = s.subsystem_refs[__builtin_ctz(flag)];
    // A quit without a matching init is ignored, so a count cannot fall below zero.
    if (refs == 0) continue;
    // Initialising the gamepad and then the joystick leaves counts of 1 for gamepad and 2 for
    // joystick and events. Quitting the gamepad ends it alone: the other two drop to 1 and the
    // devices stay.
    if (--refs == 0) subsystemEnded(flag);
  }
}

}  // namespace

OV_SDL3_EXPORT int OVRenPySDL3_GetVersion(void) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  record("GetVersion");
  return g_sdl3.state.version;
}

OV_SDL3_EXPORT bool OVRenPySDL3_InitSubSystem(SDL_InitFlags flags) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  record("InitSubSystem 0x%x", flags);
  // Checked before any count changes, so a failed init needs no matching quit.
  if (injectedFailure("InitSubSystem")) return false;
  const SDL_InitFlags all = withDependencies(flags);
  for (SDL_InitFlags flag : {SDL_INIT_EVENTS, SDL_INIT_AUDIO, SDL_INIT_VIDEO, SDL_INIT_JOYSTICK, SDL_INIT_GAMEPAD}) {
    // Dependencies are counted as well, and QuitSubSystem expands its flags the same way, so
    // matching pairs cancel out.
    if (all & flag) ++g_sdl3.state.subsystem_refs[__builtin_ctz(flag)];
  }
  return true;
}

OV_SDL3_EXPORT void OVRenPySDL3_QuitSubSystem(SDL_InitFlags flags) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  record("QuitSubSystem 0x%x", flags);
  if (injectedFailure("QuitSubSystem")) return;
  releaseLocked(withDependencies(flags));
}

OV_SDL3_EXPORT SDL_InitFlags OVRenPySDL3_WasInit(SDL_InitFlags flags) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  record("WasInit 0x%x", flags);
  SDL_InitFlags up = 0;
  for (int bit = 0; bit < kSubsystemBits; ++bit)
    if (g_sdl3.state.subsystem_refs[bit] > 0) up |= 1u << bit;
  // Flags of 0 ask for everything that is up.
  return flags == 0 ? up : (up & flags);
}

OV_SDL3_EXPORT void OVRenPySDL3_Quit(void) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  record("Quit");
  if (injectedFailure("Quit")) return;
  State &s = g_sdl3.state;
  for (SDL_InitFlags flag : {SDL_INIT_GAMEPAD, SDL_INIT_JOYSTICK, SDL_INIT_VIDEO, SDL_INIT_AUDIO, SDL_INIT_EVENTS}) {
    int &refs = s.subsystem_refs[__builtin_ctz(flag)];
    if (refs > 0) {
      // Ends the subsystem however many inits are still open, unlike QuitSubSystem, which takes
      // off one.
      refs = 0;
      subsystemEnded(flag);
    }
  }
  // Also clears counts for bits that the list above does not name.
  for (int &refs : s.subsystem_refs) refs = 0;
}

OV_SDL3_EXPORT bool OVRenPySDL3_SetHint(const char *name, const char *value) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  record("SetHint %s=%s", name != nullptr ? name : "(null)", value != nullptr ? value : "(null)");
  // The null test comes first, so such a call does not use up an injected failure.
  if (name == nullptr || injectedFailure("SetHint")) return false;
  if (value == nullptr) {
    g_sdl3.state.hints.erase(name);
  } else {
    g_sdl3.state.hints[name] = value;
  }
  return true;
}

OV_SDL3_EXPORT const char *OVRenPySDL3_GetError(void) {
  // A copy per thread, as SDL keeps its error text per thread.
  thread_local std::string error;
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  // The returned pointer holds until the same thread asks again, even if another thread changes
  // the error meanwhile.
  error = g_sdl3.state.error;
  return error.c_str();
}

OV_SDL3_EXPORT bool OVRenPySDL3_PushEvent(SDL_Event *event) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  record("PushEvent 0x%x", event != nullptr ? event->type : 0u);
  if (event == nullptr || injectedFailure("PushEvent")) return false;
  // The event is a union, so the text pointer may be read only when the type says it is there.
  return pushLocked(*event, event->type == SDL_EVENT_TEXT_INPUT ? event->text.text : nullptr);
}

namespace {

// Shows the watches a poll sentinel, as SDL's pump does, with the lock released: a watch may push.
void pumpUnlocked(std::unique_lock<std::mutex> &lock) {
  // Works on a copy, because a watch may add or remove watches while the lock is released. One
  // removed during the round can therefore still be called once more.
  const std::vector<std::pair<SDL_EventFilter, void *>> watches = g_sdl3.state.watches;
  if (watches.empty()) return;
  lock.unlock();
  for (const auto &watch : watches) {
    SDL_Event sentinel;
    std::memset(&sentinel, 0, sizeof sentinel);
    sentinel.type = SDL_EVENT_POLL_SENTINEL;
    sentinel.common.timestamp = nowNs();
    watch.first(watch.second, &sentinel);
  }
  // Anything may have changed in the meantime, so callers must check the state again after this.
  lock.lock();
}

}  // namespace

OV_SDL3_EXPORT bool OVRenPySDL3_AddEventWatch(SDL_EventFilter filter, void *userdata) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  record("AddEventWatch");
  if (filter == nullptr) return false;
  g_sdl3.state.watches.emplace_back(filter, userdata);
  return true;
}

OV_SDL3_EXPORT void OVRenPySDL3_RemoveEventWatch(SDL_EventFilter filter, void *userdata) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  record("RemoveEventWatch");
  auto &watches = g_sdl3.state.watches;
  for (auto it = watches.begin(); it != watches.end(); ++it) {
    // Both the function and its userdata must match, and one entry goes per call: a pair added
    // twice needs two removals.
    if (it->first == filter && it->second == userdata) {
      watches.erase(it);
      return;
    }
  }
}

// Host input is queued as it is injected: a pump only shows the watches their sentinel.
OV_SDL3_EXPORT void OVRenPySDL3_PumpEvents(void) {
  // A unique_lock, since the pump has to release and retake it.
  std::unique_lock<std::mutex> lock(g_sdl3.mutex);
  if (initialised(SDL_INIT_EVENTS)) pumpUnlocked(lock);
}

// Polls that find nothing are not recorded: the engine polls every frame.
OV_SDL3_EXPORT bool OVRenPySDL3_PollEvent(SDL_Event *event) {
  std::unique_lock<std::mutex> lock(g_sdl3.mutex);
  if (!initialised(SDL_INIT_EVENTS)) return false;
  pumpUnlocked(lock);
  // Asked again because a watch may have shut down events during the pump.
  return initialised(SDL_INIT_EVENTS) && takeLocked(event);
}

// Pumps every millisecond until an event is there or the time is up, as SDL does on a video driver
// without a wake-up; a push from another thread ends the millisecond early.
OV_SDL3_EXPORT bool OVRenPySDL3_WaitEventTimeout(SDL_Event *event, int32_t timeout_ms) {
  std::unique_lock<std::mutex> lock(g_sdl3.mutex);
  // A negative timeout counts as 0, which still gives one pump and one try at the queue.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    if (!initialised(SDL_INIT_EVENTS)) return false;
    pumpUnlocked(lock);
    if (!initialised(SDL_INIT_EVENTS)) return false;
    if (takeLocked(event)) return true;
    const auto now = std::chrono::steady_clock::now();
    // Tested after the queue, so an event that arrives right at the deadline is still delivered.
    if (now >= deadline) return false;
    // The nearer of the two times wins: with 0.4 ms left it waits 0.4 ms, not a full one. A
    // wake-up without an event does no harm, as the loop checks everything again.
    g_sdl3.queued.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(1)));
  }
}

OV_SDL3_EXPORT const char *OVRenPySDL3_GetCurrentAudioDriver(void) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  record("GetCurrentAudioDriver");
  const State &s = g_sdl3.state;
  // The text belongs to the state, so the pointer lasts only until the driver name is set again or
  // the state is reset.
  return initialised(SDL_INIT_AUDIO) && s.has_audio_driver ? s.audio_driver.c_str() : nullptr;
}

OV_SDL3_EXPORT void OVRenPySDL3_OVRenPySetAudioInterrupted(bool interrupted) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  record("OVRenPySetAudioInterrupted %d", interrupted ? 1 : 0);
  g_sdl3.state.audio_interrupted = interrupted;
}

OV_SDL3_EXPORT void OVRenPySDL3_OVRenPySetAudioVolume(float volume) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  record("OVRenPySetAudioVolume %g", volume);
  g_sdl3.state.audio_volume = volume;
}

OV_SDL3_EXPORT void OVRenPySDL3_OVRenPySetKeepAudioInBackground(bool keep) {
  std::lock_guard<std::mutex> lock(g_sdl3.mutex);
  record("OVRenPySetKeepAudioInBackground %d", keep ? 1 : 0);
  g_sdl3.state.keep_audio = keep;
}
