/* The calls up into the Java side's platform services, behind the platform slots of the host
 * bridge table. Any thread may call them; a thread the Java VM does not know is attached for the
 * one call and detached again. They never fail loudly: when Java is missing, throws or answers out
 * of range, each answers its fixed default, and no Java exception is left pending.
 *
 * Returned strings live in the calling thread's storage until that thread calls the same function
 * again, or ends. */
#ifndef OV_BRIDGE_PLATFORM_SERVICES_H
#define OV_BRIDGE_PLATFORM_SERVICES_H

#include <jni.h>
#include <stddef.h>
#include <stdint.h>

#include "session/bridge_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Fills the process-wide cache of Java classes and method ids. Call once, from JNI_OnLoad, before
 * any up-call can run; a missing class or method only makes its up-calls answer their defaults. */
void cachePlatformServices(JavaVM *vm, JNIEnv *env);

OV_BRIDGE_EXPORT int ov_renpy_android_open_url(const char *url);
/* At most 256 KiB of text; longer text answers 0 without a call. */
OV_BRIDGE_EXPORT int ov_renpy_android_speak(const char *text, size_t length);
OV_BRIDGE_EXPORT void ov_renpy_android_stop_speech(void);
/* "en" unless Java answers a tag of 1 to 256 bytes. */
OV_BRIDGE_EXPORT const char *ov_renpy_android_preferred_locale(void);
OV_BRIDGE_EXPORT int ov_renpy_android_device_idiom(void);
OV_BRIDGE_EXPORT void ov_renpy_android_update_cursor(float x, float y, int visible);
OV_BRIDGE_EXPORT int ov_renpy_android_set_text_input(int active);
/* rect is the renderer's viewport {x, y, w, h} with y from the bottom edge; Java gets y from the
 * top. A rectangle outside the surface is dropped, and a thread sends an unchanged report once. */
OV_BRIDGE_EXPORT void ov_renpy_android_report_viewport(int width, int height, const int32_t rect[4]);
OV_BRIDGE_EXPORT int ov_renpy_android_activity_focused(void);
OV_BRIDGE_EXPORT int ov_renpy_android_activity_paused(void);
OV_BRIDGE_EXPORT int ov_renpy_android_is_speaking(void);
OV_BRIDGE_EXPORT int ov_renpy_android_haptic(double seconds);
OV_BRIDGE_EXPORT void ov_renpy_android_first_frame(void);
OV_BRIDGE_EXPORT void ov_renpy_android_wakelock(int on);
/* A finite density in [1, 10000], else 160. */
OV_BRIDGE_EXPORT double ov_renpy_android_display_dpi(void);
/* Java gets its own duplicate of fd; the caller keeps fd. A handle > 0, or 0 on failure. */
OV_BRIDGE_EXPORT int64_t ov_renpy_android_video_create(int fd, int64_t offset, int64_t length);
/* -1 (failed or unknown), 0 or 1. */
OV_BRIDGE_EXPORT int ov_renpy_android_video_state(int64_t handle);
OV_BRIDGE_EXPORT const char *ov_renpy_android_video_error(int64_t handle);
OV_BRIDGE_EXPORT void ov_renpy_android_video_stop(int64_t handle);

#ifdef __cplusplus
}
#endif

#endif
