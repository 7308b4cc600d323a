/* The stand-in activity's window focus (platform/java/native/window_focus.c): what Java told it
 * and how SDL's focus queries were answered. Process-wide; safe to read from any thread. */
#ifndef OV_PLATFORM_WINDOW_FOCUS_CONTROL_H
#define OV_PLATFORM_WINDOW_FOCUS_CONTROL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct OVWindowFocusState {
  int has_focus;                  /* the activity's window has focus now */
  uint64_t gains, losses;         /* focus changes from Java */
  uint64_t window_answers;        /* focus queries answered with a window */
  uint64_t empty_answers;         /* focus queries answered with none */
  uint64_t driver_focus_requests; /* windows SDL's driver was asked to focus, and agreed */
} OVWindowFocusState;

/* The activity's focus change, as SdlMainThread.windowFocusChanged makes it. */
void ov_window_focus_changed(int has_focus);

/* Non-zero when libraries loaded from now on bind SDL's focus queries to the activity's. */
int ov_window_focus_in_place(void);

void ov_window_focus_state(OVWindowFocusState *out);

#ifdef __cplusplus
}
#endif

#endif
