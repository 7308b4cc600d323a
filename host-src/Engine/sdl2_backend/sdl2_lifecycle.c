/* Host lifecycle onto SDL: input resets, low memory and quit events, and audio interruptions,
 * which go to the application's SDL 2 build and pause or resume every open audio device. */
#include "host_bridge_client.h"
#include "ov_platform/sdl2_additions.h"
#include "ov_renpy/runtime_codes.h"
#include "sdl2_backend.h"
#include "sdl2_backend_state.h"

#define LAST_AUDIO_DEVICE 16 /* device 1 is the legacy SDL_OpenAudio device */

/* Pauses every playing device and remembers it: what the engine paused itself stays paused. */
static void pause_playing_audio(void) {
  /* SDL_WasInit answers zero when the audio subsystem is down; there are no open devices to ask
     about then, and the marks stay as they were. */
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0) return;
  for (SDL_AudioDeviceID id = 1; id <= LAST_AUDIO_DEVICE; ++id) {
    if (SDL_GetAudioDeviceStatus(id) != SDL_AUDIO_PLAYING) continue;
    SDL_PauseAudioDevice(id, 1);
    /* Device id n is bit n - 1, so device 1 is bit 0 and device 16 is bit 15. The bits are added
       to the old ones: a second begin finds these devices already paused and skips them, but must
       not forget them. */
    sdl2_state.host_paused_audio |= 1u << (id - 1);
  }
}

/* Resumes only the devices the host paused, and forgets them. */
static void resume_host_paused_audio(void) {
  uint32_t paused = sdl2_state.host_paused_audio;
  /* Cleared before the audio check, so that marks from an ended audio session cannot resume a
     later device that was given the same id. */
  sdl2_state.host_paused_audio = 0;
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0) return;
  for (SDL_AudioDeviceID id = 1; id <= LAST_AUDIO_DEVICE; ++id)
    if ((paused & (1u << (id - 1))) != 0 && SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_PAUSED)
      SDL_PauseAudioDevice(id, 0);
}

static int push_plain(Uint32 type) {
  /* Without a running event queue there is nobody to tell, which counts as success. FAILURE is
     left for an event that SDL filtered out or could not queue. */
  if (!sdl2_events_ready()) return OV_RENPY_STATUS_OK;
  SDL_Event event = sdl2_new_event(type);
  return SDL_PushEvent(&event) == 1 ? OV_RENPY_STATUS_OK : OV_RENPY_STATUS_FAILURE;
}

static void begin_interruption(const OVRenPyLifecycleDetailsV1 *details) {
  sdl2_state.audio_interrupted = true;
  /* Without details the number still moves on, for example from 5 to 6, so that a late end naming
     5 is ignored. */
  sdl2_state.interruption_sequence = details != NULL ? details->detail : sdl2_state.interruption_sequence + 1;
  SDL_OVRenPySetAudioInterrupted(1);
  pause_playing_audio();
}

static void end_interruption(const OVRenPyLifecycleDetailsV1 *details) {
  /* An end that names another interruption is stale. */
  if (details != NULL && details->detail != 0 && details->detail != sdl2_state.interruption_sequence) return;
  /* An end without the resume flag clears only this state. SDL's interrupted setting and the pause
     marks remain, and the devices stay paused until a later restart or resuming end. */
  sdl2_state.audio_interrupted = false;
  if (details != NULL && (details->value & OV_RENPY_LIFECYCLE_RESUME_AUDIO) != 0) {
    SDL_OVRenPySetAudioInterrupted(0);
    resume_host_paused_audio();
  }
}

/* Cycles the playing devices through pause and resume. Devices still marked by an end without the
   resume flag start again here too, while those the engine paused itself carry no mark and stay
   paused. */
static void restart_audio_output(void) {
  if (sdl2_state.audio_interrupted || SDL_WasInit(SDL_INIT_AUDIO) == 0) return;
  SDL_OVRenPySetAudioInterrupted(0);
  pause_playing_audio();
  resume_host_paused_audio();
}

void sdl2_end_stale_interruption(void) {
  sdl2_state.host_paused_audio = 0;
  if (!sdl2_state.audio_interrupted) return;
  sdl2_state.audio_interrupted = false;
  SDL_OVRenPySetAudioInterrupted(0);
}

int sdl2_forward_lifecycle(uint32_t type, const OVRenPyLifecycleDetailsV1 *details) {
  /* Checked before the whole record is copied below, since a shorter one would be read past its
     end. */
  if (details != NULL && details->size < OV_RENPY_LIFECYCLE_DETAILS_SIZE) return OV_RENPY_STATUS_INVALID;
  OVRenPyLifecycleDetailsV1 copy;
  if (details != NULL) {
    copy = *details;
    details = &copy;
  }
  if (!host_bridge_is_main_thread()) return OV_RENPY_STATUS_NOT_MAIN_THREAD;
  switch (type) {
    case OV_RENPY_LIFECYCLE_STOP:
    case OV_RENPY_LIFECYCLE_PAUSE: sdl2_backend_release_held_input(); return OV_RENPY_STATUS_OK;
    case OV_RENPY_LIFECYCLE_RESUME:
    case OV_RENPY_LIFECYCLE_START:
    case OV_RENPY_LIFECYCLE_SURFACE_CHANGED: return OV_RENPY_STATUS_OK;
    case OV_RENPY_LIFECYCLE_LOW_MEMORY: return push_plain(SDL_APP_LOWMEMORY);
    case OV_RENPY_LIFECYCLE_TERMINATE: return push_plain(SDL_QUIT);
    case OV_RENPY_LIFECYCLE_AUDIO_INTERRUPT_BEGIN: begin_interruption(details); return OV_RENPY_STATUS_OK;
    case OV_RENPY_LIFECYCLE_AUDIO_INTERRUPT_END: end_interruption(details); return OV_RENPY_STATUS_OK;
    case OV_RENPY_LIFECYCLE_AUDIO_OUTPUT_RESTART: restart_audio_output(); return OV_RENPY_STATUS_OK;
    default: return OV_RENPY_STATUS_INVALID;
  }
}
