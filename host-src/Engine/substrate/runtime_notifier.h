/* The notifier: carries every notification for the host (state, log, interaction, start-up and
 * game progress) as a copied node to the host's worker thread, where the host's callbacks run one
 * at a time in posting order.
 *
 * Shared by its runtime and every node in flight (reference count); freed by the last of them.
 * Its mutex guards pending, in_delivery and accepting. Lock order: the runtime mutex, then this
 * mutex, never the reverse. A node is handed to the worker while this mutex is held, so its
 * delivery cannot finish before it is counted. Callbacks run without any lock. */
#ifndef OV_SUBSTRATE_RUNTIME_NOTIFIER_H
#define OV_SUBSTRATE_RUNTIME_NOTIFIER_H

#include <stdbool.h>
#include <stdint.h>

#include "ov_renpy/runtime_records.h"

typedef struct RuntimeNotifier RuntimeNotifier;

typedef enum RuntimeNotificationKind {
  NOTIFY_STATE = 0,
  NOTIFY_LOG = 1,
  NOTIFY_INTERACTION = 2,
  NOTIFY_STARTUP = 3,
  NOTIFY_GAME_PROGRESS = 4
} RuntimeNotificationKind;

typedef struct RuntimeNotification {
  RuntimeNotificationKind kind;
  union {
    struct { uint32_t state, reason; } state;
    struct { uint32_t level; const char *text; } log; /* the text is copied when posted */
    struct { uint32_t flags; uint64_t change_count, skip_blocked_count; } interaction;
    struct { uint32_t stage; uint64_t done, total; uint32_t flags; uint64_t sequence; } startup;
    struct { uint32_t status; uint64_t seen, total, sequence; } game_progress;
  } u;
} RuntimeNotification;

/* Copies the first min(size, 56) bytes of the callbacks (none when null). Null on allocation
 * failure. */
RuntimeNotifier *runtime_notifier_create(const OVRenPyRuntimeHostCallbacksV1 *callbacks);

/* Copies the notification into a node and hands it to the worker: true when it was handed over,
 * false when it was dropped (not accepting, no callback of its kind, no worker, no memory). */
bool runtime_notifier_post(RuntimeNotifier *notifier, const RuntimeNotification *notification);

/* Stops accepting and, unless called on the worker thread, waits until nothing is pending or in
 * delivery. */
void runtime_notifier_stop(RuntimeNotifier *notifier);

/* Waits, unless on the worker thread, until nothing is pending or in delivery. */
void runtime_notifier_wait_idle(RuntimeNotifier *notifier);

/* Whether any node is pending or in delivery now. */
bool runtime_notifier_busy(RuntimeNotifier *notifier);

/* Stops the notifier and drops the runtime's reference. */
void runtime_notifier_release(RuntimeNotifier *notifier);

#endif
