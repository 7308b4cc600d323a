/* Lifecycle: the host's steps, low memory and quit as SDL application events, and the audio
 * interruptions as the SDL 3 build's interruption calls. */
#include "ov_renpy/runtime_codes.h"
#include "sdl3_host_state.h"

/* The sequence of an interruption's details: 0 when the details are missing or too short. */
static uint64_t sequence_of(const OVRenPyLifecycleDetailsV1 *details) {
  return details != NULL && details->size >= OV_RENPY_LIFECYCLE_DETAILS_SIZE ? details->detail : 0;
}

static int begin_interruption(const OVRenPyLifecycleDetailsV1 *details) {
  const uint64_t sequence = sequence_of(details);
  if (sequence == 0) return OV_RENPY_STATUS_INVALID;
  if (sequence <= sdl3_state.last_interruption_sequence) return OV_RENPY_STATUS_OK;
  sdl3_state.last_interruption_sequence = sequence;
  sdl3_state.audio_interrupted = true;
  OVRenPySDL3_OVRenPySetAudioInterrupted(true);
  return OV_RENPY_STATUS_OK;
}

static int end_interruption(const OVRenPyLifecycleDetailsV1 *details) {
  const uint64_t sequence = sequence_of(details);
  if (sequence == 0) return OV_RENPY_STATUS_INVALID;
  if (!sdl3_state.audio_interrupted || sequence != sdl3_state.last_interruption_sequence) return OV_RENPY_STATUS_OK;
  sdl3_state.audio_interrupted = false;
  /* Without resume the build stays interrupted until the next output restart or begin. */
  if ((details->value & OV_RENPY_LIFECYCLE_RESUME_AUDIO) != 0) OVRenPySDL3_OVRenPySetAudioInterrupted(false);
  return OV_RENPY_STATUS_OK;
}

static void restart_audio_output(void) {
  if (sdl3_state.audio_interrupted || OVRenPySDL3_WasInit(SDL_INIT_AUDIO) == 0) return;
  OVRenPySDL3_OVRenPySetAudioInterrupted(true);
  OVRenPySDL3_OVRenPySetAudioInterrupted(false);
}

int sdl3_forward_lifecycle(uint32_t type, const OVRenPyLifecycleDetailsV1 *details) {
  sdl3_arm_wake();
  if (sdl3_state.bound_host == NULL) return OV_RENPY_STATUS_WRONG_STATE;
  switch (type) {
    case OV_RENPY_LIFECYCLE_STOP:
    case OV_RENPY_LIFECYCLE_PAUSE: sdl3_reset_input(); return OV_RENPY_STATUS_OK;
    case OV_RENPY_LIFECYCLE_LOW_MEMORY: sdl3_push_typed_event(SDL_EVENT_LOW_MEMORY); return OV_RENPY_STATUS_OK;
    case OV_RENPY_LIFECYCLE_TERMINATE:
      sdl3_push_typed_event(SDL_EVENT_TERMINATING);
      sdl3_push_typed_event(SDL_EVENT_QUIT);
      return OV_RENPY_STATUS_OK;
    case OV_RENPY_LIFECYCLE_AUDIO_INTERRUPT_BEGIN: return begin_interruption(details);
    case OV_RENPY_LIFECYCLE_AUDIO_INTERRUPT_END: return end_interruption(details);
    case OV_RENPY_LIFECYCLE_AUDIO_OUTPUT_RESTART: restart_audio_output(); return OV_RENPY_STATUS_OK;
    default: return OV_RENPY_STATUS_OK; /* resume, start, surface changes and unknown types */
  }
}
