/* The native control channel: host-control actions left for the engine's Python side to poll, and
 * the sinks through which the engine publishes interaction flags, start-up and game progress and
 * runtime exceptions to the runtime. One record lives in each runtime; at most one is active
 * (claimed) in the process, named by an atomic slot.
 *
 * Threads: the record is zeroed and its sinks set on the engine's main thread at create. The
 * actions word is changed only by compare-and-swap (actions are queued from any thread), the
 * interaction word only by compare-and-swap, the counters only by atomic additions, and the active
 * slot only by compare-and-swap; no mutex is involved. */
#ifndef OV_PYTHONHOST_CONTROL_CHANNEL_H
#define OV_PYTHONHOST_CONTROL_CHANNEL_H

#ifndef __cplusplus
#include <stdatomic.h>
#endif
#include <stdbool.h>
#include <stdint.h>

/* Host-control action bits. */
enum {
  OV_CONTROL_ACTION_STOP = 1u,             /* set; survives poll */
  OV_CONTROL_ACTION_TOGGLE_AUTO = 2u,      /* toggled */
  OV_CONTROL_ACTION_4 = 4u,                /* toggled */
  OV_CONTROL_ACTION_8 = 8u,                /* set */
  OV_CONTROL_ACTION_COUNT_16 = 16u,        /* adds 1 to the counter in bits 4..7, up to 15 */
  OV_CONTROL_ACTION_SKIP_UNREAD = 256u,    /* replaces the 256/512 pair */
  OV_CONTROL_ACTION_SKIP_READ_ONLY = 512u  /* replaces the 256/512 pair */
};

typedef void (*OVControlInteractionSink)(void *user, uint32_t flags, uint64_t change_count,
                                         uint64_t skip_blocked_count);
typedef void (*OVControlStartupSink)(void *user, int32_t stage, uint64_t done, uint64_t total, uint32_t flags);
typedef int (*OVControlProgressSink)(void *user, uint32_t status, uint64_t seen, uint64_t total); /* 0 accepted */
typedef void (*OVControlExceptionSink)(void *user, const char *text, const char *detail);

#ifdef __cplusplus
extern "C" {
#endif

/* C++ callers (tests) see the record as opaque; it holds C atomics. */
typedef struct OVRenPyControlChannel OVRenPyControlChannel;
#ifndef __cplusplus
struct OVRenPyControlChannel {
  _Atomic uint32_t actions;
  _Atomic uint64_t interaction; /* low 32 bits: flags; high 32 bits: number of changes */
  _Atomic uint64_t skip_blocked_count;
  _Atomic uint64_t presented_frames;
  OVControlInteractionSink interaction_sink;
  void *interaction_user;
  OVControlStartupSink startup_sink;
  void *startup_user;
  OVControlProgressSink progress_sink;
  void *progress_user;
  OVControlExceptionSink exception_sink;
  void *exception_user;
};
#endif

void control_channel_init(OVRenPyControlChannel *channel);
/* Clears actions, interaction and both counters; keeps the sinks. */
void control_channel_reset(OVRenPyControlChannel *channel);
void control_channel_set_interaction_sink(OVRenPyControlChannel *channel, OVControlInteractionSink sink, void *user);
void control_channel_set_startup_sink(OVRenPyControlChannel *channel, OVControlStartupSink sink, void *user);
void control_channel_set_progress_sink(OVRenPyControlChannel *channel, OVControlProgressSink sink, void *user);
void control_channel_set_exception_sink(OVRenPyControlChannel *channel, OVControlExceptionSink sink, void *user);
/* 0, or -1 for a null channel or while another channel is active. */
int control_channel_claim(OVRenPyControlChannel *channel);
/* 0, or -1 unless the channel is the active one; clears actions, interaction and the skip count. */
int control_channel_release(OVRenPyControlChannel *channel);
/* Merges allowed action bits into an active channel's word: 0, or -1 for a null or inactive
 * channel, no bits, unknown bits, or 256 and 512 together. Any thread. */
int control_channel_queue_action(OVRenPyControlChannel *channel, uint32_t bits);
/* Reads a channel, claimed or not: 0, or -1 when any pointer is null. */
int control_channel_interaction_snapshot(const OVRenPyControlChannel *channel, uint32_t *flags,
                                         uint64_t *change_count, uint64_t *skip_blocked_count);
uint64_t control_channel_presented_frames(const OVRenPyControlChannel *channel);
/* The pending actions word of a channel (no consumption). */
uint32_t control_channel_pending_actions(const OVRenPyControlChannel *channel);
/* The active channel, or null. */
OVRenPyControlChannel *control_channel_active(void);

/* The module's side; each acts on the given channel and is safe against concurrent callers. */
/* Exchanges the actions word for its stop bit alone and answers the old word. */
uint32_t control_channel_take_actions(OVRenPyControlChannel *channel);
/* Stores the flags in the interaction word, counting a change; false when they were already
 * stored. */
bool control_channel_store_interaction(OVRenPyControlChannel *channel, uint32_t flags);
/* Adds one unread-skip event and answers the new count. */
uint64_t control_channel_count_skip_blocked(OVRenPyControlChannel *channel);
void control_channel_count_frame(OVRenPyControlChannel *channel);

#ifdef __cplusplus
}
#endif

#endif
