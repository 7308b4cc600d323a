/* Test control of the SDL 2 additions stand-in (<ov_platform/sdl2_additions.h>): the last values
 * and every call in order. Process-wide and safe to read while other threads call. */
#ifndef OV_PLATFORM_SDL2_ADDITIONS_CONTROL_H
#define OV_PLATFORM_SDL2_ADDITIONS_CONTROL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Calls held in the log, the most recent ones. */
#define OV_SDL2_ADDITIONS_LOG_MAX 4096

typedef enum OVSDL2AdditionCall {
  OV_SDL2_CALL_SET_AUDIO_VOLUME = 1,
  OV_SDL2_CALL_SET_KEEP_AUDIO_IN_BACKGROUND = 2,
  OV_SDL2_CALL_SET_AUDIO_INTERRUPTED = 3
} OVSDL2AdditionCall;

typedef struct OVSDL2AdditionRecord {
  uint64_t sequence; /* 0 for the first call after start or the last reset */
  int call;          /* OVSDL2AdditionCall */
  float volume;      /* the argument of SetAudioVolume, else 0 */
  int flag;          /* the argument of the other two, as given, else 0 */
} OVSDL2AdditionRecord;

typedef struct OVSDL2AdditionsState {
  float volume;           /* last volume given; 1 before any call */
  int keep_in_background; /* last flag given; 0 before any call */
  int interrupted;        /* last value given; 0 before any call */
  uint64_t volume_calls;
  uint64_t keep_calls;
  uint64_t interrupted_calls;
} OVSDL2AdditionsState;

void ov_sdl2_additions_state(OVSDL2AdditionsState *out);

/* Copies up to capacity held records, oldest first, into out; returns how many are held. */
size_t ov_sdl2_additions_calls(OVSDL2AdditionRecord *out, size_t capacity);

/* Back to the state at start: no calls, volume 1, both flags 0. */
void ov_sdl2_additions_reset(void);

#ifdef __cplusplus
}

#include <vector>

namespace ov_platform {

inline std::vector<OVSDL2AdditionRecord> SDL2AdditionCalls() {
  std::vector<OVSDL2AdditionRecord> calls(OV_SDL2_ADDITIONS_LOG_MAX);
  calls.resize(ov_sdl2_additions_calls(calls.data(), calls.size()));
  return calls;
}

}  // namespace ov_platform
#endif

#endif
