/*
 * Builds the function table through which a receiver calls back into the host: it clears the
 * struct, writes the header, then stores the address of a C function in each slot. The table
 * carries no Session; the exit, key, audio pause and path slots look up the current one on each
 * call, so a filled table is not tied to one session.
 */
#include "host_bridge/host_bridge_table.h"

#include <cstring>

#include "host_bridge/session_slots.h"
#include "platform_services/platform_services.h"
#include "queues/engine_queues.h"

namespace ov_bridge {

void fillHostBridgeTable(OVRenPyAndroidHostBridgeV1 &table) {
  // Has to come before the header is written, which it would otherwise wipe. It also makes a slot
  // that gets no assignment below null instead of indeterminate.
  std::memset(&table, 0, sizeof table);
  ov_table_fill_header(&table, OV_RENPY_HOST_BRIDGE_MAGIC, OV_RENPY_HOST_BRIDGE_VERSION,
                       OV_RENPY_HOST_BRIDGE_SIZE);

  table.register_main_thread = ov_renpy_android_register_main_thread;
  table.is_main_thread = ov_renpy_android_is_main_thread;
  table.post_main_task = ov_renpy_android_post_main_task;
  table.drain_main_tasks = ov_renpy_android_drain_main_tasks;
  table.post_worker_task = ov_renpy_android_post_worker_task;
  table.is_worker_thread = ov_renpy_android_is_worker_thread;
  table.monotonic_seconds = ov_renpy_android_monotonic_seconds;

  table.open_url = ov_renpy_android_open_url;
  table.speak = ov_renpy_android_speak;
  table.stop_speech = ov_renpy_android_stop_speech;
  table.preferred_locale = ov_renpy_android_preferred_locale;
  table.device_idiom = ov_renpy_android_device_idiom;
  table.update_cursor = ov_renpy_android_update_cursor;
  table.set_text_input = ov_renpy_android_set_text_input;
  table.report_viewport = ov_renpy_android_report_viewport;
  table.activity_focused = ov_renpy_android_activity_focused;
  table.activity_paused = ov_renpy_android_activity_paused;
  table.is_speaking = ov_renpy_android_is_speaking;
  table.haptic = ov_renpy_android_haptic;
  table.first_frame = ov_renpy_android_first_frame;
  table.wakelock = ov_renpy_android_wakelock;

  table.request_exit = ov_renpy_android_request_exit;
  table.exit_requested = ov_renpy_android_exit_requested;
  table.lifecycle_ack = ov_renpy_android_lifecycle_ack;
  table.map_key = ov_renpy_android_map_key;
  table.set_game_audio_paused = ov_renpy_android_set_game_audio_paused;
  // The returned text belongs to the calling thread and is overwritten when that thread asks for
  // the same root again; adapter_root goes through root_path, so both share the string for that
  // index.
  table.root_path = ov_renpy_android_root_path;
  table.adapter_root = ov_renpy_android_adapter_root;

  table.display_dpi = ov_renpy_android_display_dpi;
  table.video_create = ov_renpy_android_video_create;
  table.video_state = ov_renpy_android_video_state;
  table.video_error = ov_renpy_android_video_error;
  table.video_stop = ov_renpy_android_video_stop;
}

}  // namespace ov_bridge
