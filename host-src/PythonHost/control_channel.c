/*
 * Keeps the state that host threads and the engine exchange: action bits travel towards the
 * engine, interaction flags and counters travel back. A channel is initialised, given its sinks
 * and then claimed; queued actions are refused unless it holds the process-wide slot. Accepted
 * bits are merged into one word, which the engine's side takes in a single exchange. Nothing here
 * calls a sink; the setters only record them for the publishing side.
 */
#include "control_channel.h"

#include <stddef.h>

static _Atomic(OVRenPyControlChannel *) active_channel;

/* Adds up to 0x31F. Bits 32, 64 and 128 are left out because they belong to the counter that
   starts at 16: a caller can raise it by one step but not write it directly. */
static const uint32_t allowed_actions = OV_CONTROL_ACTION_STOP | OV_CONTROL_ACTION_TOGGLE_AUTO | OV_CONTROL_ACTION_4 |
                                        OV_CONTROL_ACTION_8 | OV_CONTROL_ACTION_COUNT_16 |
                                        OV_CONTROL_ACTION_SKIP_UNREAD | OV_CONTROL_ACTION_SKIP_READ_ONLY;
static const uint32_t skip_pair = OV_CONTROL_ACTION_SKIP_UNREAD | OV_CONTROL_ACTION_SKIP_READ_ONLY;
static const uint32_t counter_mask = 0xF0u;

/* atomic_init is not itself an atomic operation, so this must finish before another thread can see
   the channel. */
void control_channel_init(OVRenPyControlChannel *channel) {
  if (channel == NULL) return;
  atomic_init(&channel->actions, 0);
  atomic_init(&channel->interaction, 0);
  atomic_init(&channel->skip_blocked_count, 0);
  atomic_init(&channel->presented_frames, 0);
  channel->interaction_sink = NULL;
  channel->interaction_user = NULL;
  channel->startup_sink = NULL;
  channel->startup_user = NULL;
  channel->progress_sink = NULL;
  channel->progress_user = NULL;
  channel->exception_sink = NULL;
  channel->exception_user = NULL;
}

void control_channel_reset(OVRenPyControlChannel *channel) {
  if (channel == NULL) return;
  atomic_store(&channel->actions, 0);
  atomic_store(&channel->interaction, 0);
  atomic_store(&channel->skip_blocked_count, 0);
  atomic_store(&channel->presented_frames, 0);
}

/* The sink fields are plain, not atomic, and function and user pointer are two separate writes.
   Setting them while a publisher runs could pair a new function with an old user pointer; the same
   holds for the three setters below. */
void control_channel_set_interaction_sink(OVRenPyControlChannel *channel, OVControlInteractionSink sink, void *user) {
  channel->interaction_sink = sink;
  channel->interaction_user = user;
}

void control_channel_set_startup_sink(OVRenPyControlChannel *channel, OVControlStartupSink sink, void *user) {
  channel->startup_sink = sink;
  channel->startup_user = user;
}

void control_channel_set_progress_sink(OVRenPyControlChannel *channel, OVControlProgressSink sink, void *user) {
  channel->progress_sink = sink;
  channel->progress_user = user;
}

void control_channel_set_exception_sink(OVRenPyControlChannel *channel, OVControlExceptionSink sink, void *user) {
  channel->exception_sink = sink;
  channel->exception_user = user;
}

/* Succeeds only from an empty slot, so claiming the channel that is already active also answers
   -1. */
int control_channel_claim(OVRenPyControlChannel *channel) {
  if (channel == NULL) return -1;
  OVRenPyControlChannel *expected = NULL;
  return atomic_compare_exchange_strong(&active_channel, &expected, channel) ? 0 : -1;
}

/* The presented-frame count is kept, so it can still be read after release, until a reset. */
int control_channel_release(OVRenPyControlChannel *channel) {
  if (channel == NULL) return -1;
  OVRenPyControlChannel *expected = channel;
  if (!atomic_compare_exchange_strong(&active_channel, &expected, NULL)) return -1;
  atomic_store(&channel->actions, 0);
  atomic_store(&channel->interaction, 0);
  atomic_store(&channel->skip_blocked_count, 0);
  return 0;
}

/* Pure function of the old word and the new bits, so the caller's loop may run it repeatedly. Two
   toggles queued before a poll cancel out, and 512 queued over 256 leaves 512. The counter goes
   from 0xE0 to 0xF0 and then stays, since another step would carry into bit 256. */
static uint32_t merge_actions(uint32_t word, uint32_t bits) {
  if (bits & skip_pair) word = (word & ~skip_pair) | (bits & skip_pair);
  word |= bits & (OV_CONTROL_ACTION_STOP | OV_CONTROL_ACTION_8);
  word ^= bits & (OV_CONTROL_ACTION_TOGGLE_AUTO | OV_CONTROL_ACTION_4);
  if ((bits & OV_CONTROL_ACTION_COUNT_16) && (word & counter_mask) < counter_mask) word += OV_CONTROL_ACTION_COUNT_16;
  return word;
}

int control_channel_queue_action(OVRenPyControlChannel *channel, uint32_t bits) {
  if (channel == NULL || bits == 0 || (bits & ~allowed_actions) != 0 || (bits & skip_pair) == skip_pair) return -1;
  if (atomic_load(&active_channel) != channel) return -1;
  uint32_t old = atomic_load(&channel->actions);
  /* A failed exchange reloads old, so the merge is computed again from the current word and a
     concurrent toggle or count is not lost. */
  while (!atomic_compare_exchange_weak(&channel->actions, &old, merge_actions(old, bits))) {
  }
  return 0;
}

int control_channel_interaction_snapshot(const OVRenPyControlChannel *channel, uint32_t *flags,
                                         uint64_t *change_count, uint64_t *skip_blocked_count) {
  if (channel == NULL || flags == NULL || change_count == NULL || skip_blocked_count == NULL) return -1;
  /* One load yields flags and change count, so the two always belong together. The skip count is a
     second load and may be newer. The cast only drops const for the atomic read. */
  uint64_t word = atomic_load(&((OVRenPyControlChannel *)channel)->interaction);
  *flags = (uint32_t)word;
  *change_count = word >> 32;
  *skip_blocked_count = atomic_load(&((OVRenPyControlChannel *)channel)->skip_blocked_count);
  return 0;
}

uint64_t control_channel_presented_frames(const OVRenPyControlChannel *channel) {
  return channel != NULL ? atomic_load(&((OVRenPyControlChannel *)channel)->presented_frames) : 0;
}

uint32_t control_channel_pending_actions(const OVRenPyControlChannel *channel) {
  return channel != NULL ? atomic_load(&((OVRenPyControlChannel *)channel)->actions) : 0;
}

OVRenPyControlChannel *control_channel_active(void) { return atomic_load(&active_channel); }

uint32_t control_channel_take_actions(OVRenPyControlChannel *channel) {
  uint32_t old = atomic_load(&channel->actions);
  /* Reading and clearing are one step, so an action queued meanwhile is either in this answer or
     left for the next. With 3 pending the answer is 3, the word becomes 1, and the next call
     answers 1. */
  while (!atomic_compare_exchange_weak(&channel->actions, &old, old & OV_CONTROL_ACTION_STOP)) {
  }
  return old;
}

bool control_channel_store_interaction(OVRenPyControlChannel *channel, uint32_t flags) {
  uint64_t old = atomic_load(&channel->interaction);
  for (;;) {
    /* Unchanged flags leave the count alone. Otherwise both halves are replaced together: count 3
       with flags 4, given flags 5, becomes count 4 with flags 5. */
    if ((uint32_t)old == flags) return false;
    uint64_t changes = ((old >> 32) + 1) & 0xFFFFFFFFu; /* wraps at 2^32 */
    if (atomic_compare_exchange_weak(&channel->interaction, &old, changes << 32 | flags)) return true;
  }
}

uint64_t control_channel_count_skip_blocked(OVRenPyControlChannel *channel) {
  return atomic_fetch_add(&channel->skip_blocked_count, 1) + 1;
}

void control_channel_count_frame(OVRenPyControlChannel *channel) { atomic_fetch_add(&channel->presented_frames, 1); }
