#ifndef OV_SDL1_BACKEND_TESTS_CORE_SESSION_H
#define OV_SDL1_BACKEND_TESTS_CORE_SESSION_H

#ifdef __cplusplus
extern "C" {
#endif

/* The core's video (an OpenGL mode of 320x200) and audio subsystems initialised; 0 on success. */
int sdl1_core_open_video_and_audio(void);
/* Every subsystem the core has initialised. */
unsigned sdl1_core_was_init(void);

#ifdef __cplusplus
}
#endif

#endif
