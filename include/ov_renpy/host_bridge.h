/* OVRenPyAndroidHostBridgeV1: the one table of host functions that the engine bridge hands to a
 * substrate (OVRenPyAndroidSubstrateInitV1) and to the SDL 3 host shim. The bridge fills a fresh
 * table, every slot set, for each hand-over; receivers check it and copy the first 280 bytes
 * before they return, so the bridge's table lives only for the call.
 *
 * Boolean results are int (1 true, 0 false). Strings are UTF-8 and NUL-terminated unless a length
 * is passed; strings a slot returns live in the calling thread's storage until that thread calls
 * the same slot again. */
#ifndef OV_RENPY_HOST_BRIDGE_H
#define OV_RENPY_HOST_BRIDGE_H

#include <stddef.h>
#include <stdint.h>

#include "ov_renpy/layout_assert.h"
#include "ov_renpy/versioned_table.h"

#ifdef __cplusplus
extern "C" {
#endif

#define OV_RENPY_HOST_BRIDGE_MAGIC OV_FOURCC('O', 'V', 'A', 'B')
/* 1.1: the current and only version; receivers compare it for equality. */
#define OV_RENPY_HOST_BRIDGE_VERSION OV_VERSION(1, 1)
#define OV_RENPY_HOST_BRIDGE_SIZE 280u
#define OV_RENPY_HOST_BRIDGE_SLOT_COUNT 33u

typedef struct OVRenPyAndroidHostBridgeV1 {
  uint32_t magic;   /* OV_RENPY_HOST_BRIDGE_MAGIC */
  uint32_t version; /* OV_RENPY_HOST_BRIDGE_VERSION */
  uint64_t size;    /* 280; receivers check the low 32 bits */

  /* Engine-thread and worker queues, clock. */
  void (*register_main_thread)(int (*wake)(void));
  int (*is_main_thread)(void);
  int (*post_main_task)(void *arg, void (*fn)(void *));
  void (*drain_main_tasks)(void);
  void (*post_worker_task)(void *arg, void (*fn)(void *));
  int (*is_worker_thread)(void);
  double (*monotonic_seconds)(void);

  /* Android platform services of the Java side. */
  int (*open_url)(const char *url);
  int (*speak)(const char *text, size_t length);
  void (*stop_speech)(void);
  const char *(*preferred_locale)(void);
  int (*device_idiom)(void);
  void (*update_cursor)(float x, float y, int visible);
  int (*set_text_input)(int active);
  void (*report_viewport)(int width, int height, const int32_t rect[4]);
  int (*activity_focused)(void);
  int (*activity_paused)(void);
  int (*is_speaking)(void);
  int (*haptic)(double strength);
  void (*first_frame)(void);
  void (*wakelock)(int on);

  /* The current session. */
  int (*request_exit)(unsigned code);
  int (*exit_requested)(void);
  int (*lifecycle_ack)(const char *name);
  int (*map_key)(int key_code, int target);
  int (*set_game_audio_paused)(int paused);
  const char *(*root_path)(unsigned index);
  const char *(*adapter_root)(void);

  /* Display density and managed video. */
  double (*display_dpi)(void);
  int64_t (*video_create)(int fd, int64_t offset, int64_t length);
  int (*video_state)(int64_t handle);
  const char *(*video_error)(int64_t handle);
  void (*video_stop)(int64_t handle);
} OVRenPyAndroidHostBridgeV1;

OV_ASSERT_SIZE(OVRenPyAndroidHostBridgeV1, 280);
OV_ASSERT_OFFSET(OVRenPyAndroidHostBridgeV1, version, 4);
OV_ASSERT_OFFSET(OVRenPyAndroidHostBridgeV1, size, 8);
OV_ASSERT_OFFSET(OVRenPyAndroidHostBridgeV1, register_main_thread, 16);
OV_ASSERT_OFFSET(OVRenPyAndroidHostBridgeV1, is_main_thread, 24);
OV_ASSERT_OFFSET(OVRenPyAndroidHostBridgeV1, post_main_task, 32);
OV_ASSERT_OFFSET(OVRenPyAndroidHostBridgeV1, drain_main_tasks, 40);
OV_ASSERT_OFFSET(OVRenPyAndroidHostBridgeV1, post_worker_task, 48);
OV_ASSERT_OFFSET(OVRenPyAndroidHostBridgeV1, is_worker_thread, 56);
OV_ASSERT_OFFSET(OVRenPyAndroidHostBridgeV1, monotonic_seconds, 64);
OV_ASSERT_OFFSET(OVRenPyAndroidHostBridgeV1, open_url, 72);
OV_ASSERT_OFFSET(OVRenPyAndroidHostBridgeV1, speak, 80);
OV_ASSERT_OFFSET(OVRenPyAndroidHostBridgeV1, stop_speech, 88);
OV_ASSERT_OFFSET(OVRenPyAndroidHostBridgeV1, preferred_locale, 96);
OV_ASSERT_OFFSET(OVRenPyAndroidHostBridgeV1, device_idiom, 104);
OV_ASSERT_OFFSET(OVRenPyAndroidHostBridgeV1, update_cursor, 112);
OV_ASSERT_OFFSET(OVRenPyAndroidHostBridgeV1, set_text_input, 120);
OV_ASSERT_OFFSET(OVRenPyAndroidHostBridgeV1, report_viewport, 128);
OV_ASSERT_OFFSET(OVRenPyAndroidHostBridgeV1, activity_focused, 136);
OV_ASSERT_OFFSET(OVRenPyAndroidHostBridgeV1, activity_paused, 144);
OV_ASSERT_OFFSET(OVRenPyAndroidHostBridgeV1, is_speaking, 152);
OV_ASSERT_OFFSET(OVRenPyAndroidHostBridgeV1, haptic, 160);
OV_ASSERT_OFFSET(OVRenPyAndroidHostBridgeV1, first_frame, 168);
OV_ASSERT_OFFSET(OVRenPyAndroidHostBridgeV1, wakelock, 176);
OV_ASSERT_OFFSET(OVRenPyAndroidHostBridgeV1, request_exit, 184);
OV_ASSERT_OFFSET(OVRenPyAndroidHostBridgeV1, exit_requested, 192);
OV_ASSERT_OFFSET(OVRenPyAndroidHostBridgeV1, lifecycle_ack, 200);
OV_ASSERT_OFFSET(OVRenPyAndroidHostBridgeV1, map_key, 208);
OV_ASSERT_OFFSET(OVRenPyAndroidHostBridgeV1, set_game_audio_paused, 216);
OV_ASSERT_OFFSET(OVRenPyAndroidHostBridgeV1, root_path, 224);
OV_ASSERT_OFFSET(OVRenPyAndroidHostBridgeV1, adapter_root, 232);
OV_ASSERT_OFFSET(OVRenPyAndroidHostBridgeV1, display_dpi, 240);
OV_ASSERT_OFFSET(OVRenPyAndroidHostBridgeV1, video_create, 248);
OV_ASSERT_OFFSET(OVRenPyAndroidHostBridgeV1, video_state, 256);
OV_ASSERT_OFFSET(OVRenPyAndroidHostBridgeV1, video_error, 264);
OV_ASSERT_OFFSET(OVRenPyAndroidHostBridgeV1, video_stop, 272);

#ifdef __cplusplus
}
#endif

#endif
