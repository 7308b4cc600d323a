/* The built-in SDL 2 media backend, "media-backend-sdl2": binds the application's SDL 2 library to
 * the host. Its handlers and the operations below run on the engine's main thread, except the
 * table's request_stop (any thread). */
#ifndef OV_SDL2_BACKEND_H
#define OV_SDL2_BACKEND_H

#include <stdint.h>

#include "ov_renpy/media_backend.h"

#ifdef __cplusplus
extern "C" {
#endif

const OVRenPyMediaBackendV1 *sdl2_media_backend(void);

/* Forgets the pointer, buttons and keys the backend pushed and clears SDL's modifier state; pushes
 * nothing. At the start and the end of a session's main loop. */
void sdl2_backend_reset_keyboard(void);

/* The init record's keyboard reset and lifecycle 1 and 2: releases in the engine every key and
 * mouse button the host holds or the backend pushed down (a held modifier gets its key-up, a touch
 * its button-up), then resets the keyboard as above. Controllers stay attached. Main thread. */
void sdl2_backend_release_held_input(void);

/* Hands the renderer's viewport to the host and drains the host's main-thread queue, but only on
 * the main thread, while a view is bound and the main loop is active. */
void sdl2_backend_report_viewport(int width, int height, const int32_t rect[4]);

#ifdef __cplusplus
}
#endif

#endif
