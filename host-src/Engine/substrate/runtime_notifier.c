/*
 * Carries notifications from whichever thread posts them to the host's callbacks on the worker
 * thread. Post copies the message into a node, counts it and queues it; deliver runs on the
 * worker, calls the host if the notifier still accepts, and uncounts it. Stop closes the gate and
 * waits for both counters to reach 0, and release then gives up the runtime's reference. The
 * object itself lives until the last queued node has let go.
 */
#include "runtime_notifier.h"

#include <pthread.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>

#include "host_bridge_client.h"
#include "runtime_abi_rules.h"

struct RuntimeNotifier {
  atomic_int references; /* 1 for the runtime plus 1 per node in flight */
  pthread_mutex_t mutex;
  pthread_cond_t idle; /* broadcast when pending and in_delivery both reach 0 */
  uint32_t pending;    /* nodes posted and not yet finished */
  uint32_t in_delivery;
  bool accepting;
  OVRenPyRuntimeHostCallbacksV1 callbacks; /* zero when none was given */
};

typedef struct NotificationNode {
  RuntimeNotifier *notifier;
  RuntimeNotification notification; /* a log text is owned by the node */
} NotificationNode;

RuntimeNotifier *runtime_notifier_create(const OVRenPyRuntimeHostCallbacksV1 *callbacks) {
  RuntimeNotifier *n = calloc(1, sizeof *n);
  if (n == NULL) return NULL;
  if (pthread_mutex_init(&n->mutex, NULL) != 0) {
    free(n);
    return NULL;
  }
  if (pthread_cond_init(&n->idle, NULL) != 0) {
    pthread_mutex_destroy(&n->mutex);
    free(n);
    return NULL;
  }
  atomic_init(&n->references, 1);
  n->accepting = true;
  ov_renpy_host_callbacks_copy(callbacks, &n->callbacks);
  return n;
}

/* The subtraction returns the old value, so 1 means this was the last reference. With two nodes in
   flight the count is 3: release leaves 2, the first node 1, and the second frees the object. */
static void drop_reference(RuntimeNotifier *n) {
  if (atomic_fetch_sub(&n->references, 1) != 1) return;
  pthread_cond_destroy(&n->idle);
  pthread_mutex_destroy(&n->mutex);
  free(n);
}

/* Asked both when posting and when delivering, which is why call_back can use the pointers without
   a null test. A kind outside the enum counts as having no callback. */
static bool has_callback(const RuntimeNotifier *n, RuntimeNotificationKind kind) {
  const OVRenPyRuntimeHostCallbacksV1 *c = &n->callbacks;
  switch (kind) {
    case NOTIFY_STATE: return c->state_changed != NULL;
    case NOTIFY_LOG: return c->log != NULL;
    case NOTIFY_INTERACTION: return c->interaction != NULL;
    case NOTIFY_STARTUP: return c->startup_progress != NULL;
    case NOTIFY_GAME_PROGRESS: return c->game_progress != NULL;
  }
  return false;
}

/* A log text belongs to the node and is freed after the call, so a host that wants to keep it must
   copy it. */
static void call_back(const OVRenPyRuntimeHostCallbacksV1 *c, const RuntimeNotification *m) {
  switch (m->kind) {
    case NOTIFY_STATE: c->state_changed(c->user, m->u.state.state, m->u.state.reason); break;
    case NOTIFY_LOG: c->log(c->user, m->u.log.level, m->u.log.text); break;
    case NOTIFY_INTERACTION:
      c->interaction(c->user, m->u.interaction.flags, m->u.interaction.change_count,
                     m->u.interaction.skip_blocked_count);
      break;
    case NOTIFY_STARTUP:
      c->startup_progress(c->user, m->u.startup.stage, m->u.startup.done, m->u.startup.total, m->u.startup.flags,
                          m->u.startup.sequence);
      break;
    case NOTIFY_GAME_PROGRESS:
      c->game_progress(c->user, m->u.game_progress.status, m->u.game_progress.seen, m->u.game_progress.total,
                       m->u.game_progress.sequence);
      break;
  }
}

static void free_node(NotificationNode *node) {
  if (node->notification.kind == NOTIFY_LOG) free((char *)node->notification.u.log.text);
  free(node);
}

/* Worker thread: one node. */
static void deliver(void *arg) {
  NotificationNode *node = arg;
  RuntimeNotifier *n = node->notifier;
  pthread_mutex_lock(&n->mutex);
  /* Checked again because stop may have come after the post; such a node is dropped quietly but
     still uncounted below. */
  if (n->accepting && has_callback(n, node->notification.kind)) {
    ++n->in_delivery;
    /* A local copy lets the callback run unlocked, so the host may post again from inside it
       without deadlock. */
    OVRenPyRuntimeHostCallbacksV1 callbacks = n->callbacks;
    pthread_mutex_unlock(&n->mutex);
    call_back(&callbacks, &node->notification);
    pthread_mutex_lock(&n->mutex);
    --n->in_delivery;
  }
  /* The node stays pending throughout its callback, so a waiter cannot wake in the middle of one. */
  --n->pending;
  if (n->pending == 0 && n->in_delivery == 0) pthread_cond_broadcast(&n->idle);
  pthread_mutex_unlock(&n->mutex);
  free_node(node);
  /* Comes after the unlock, because dropping the last reference destroys the mutex. */
  drop_reference(n);
}

bool runtime_notifier_post(RuntimeNotifier *n, const RuntimeNotification *notification) {
  if (n == NULL) return false;
  NotificationNode *node = malloc(sizeof *node);
  if (node == NULL) return false;
  node->notifier = n;
  node->notification = *notification;
  if (notification->kind == NOTIFY_LOG) {
    /* Replaces the caller's pointer that the struct copy brought along, so free_node never frees
       the caller's text. A null text becomes an empty string. */
    node->notification.u.log.text = strdup(notification->u.log.text != NULL ? notification->u.log.text : "");
    if (node->notification.u.log.text == NULL) {
      free(node);
      return false;
    }
  }
  bool handed = false;
  pthread_mutex_lock(&n->mutex);
  if (n->accepting && has_callback(n, notification->kind)) {
    ++n->pending;
    /* Taken before the hand-over, since the worker may start on the node at once. */
    atomic_fetch_add(&n->references, 1);
    handed = host_bridge_try_post_worker_task(node, deliver);
    if (!handed) {
      --n->pending;
      /* Cannot reach 0 here, as the runtime's own reference is still held. */
      atomic_fetch_sub(&n->references, 1);
    }
  }
  pthread_mutex_unlock(&n->mutex);
  if (!handed) free_node(node);
  return handed;
}

static void wait_idle_locked(RuntimeNotifier *n) {
  if (host_bridge_is_worker_thread()) return; /* it would wait for itself */
  while (n->pending != 0 || n->in_delivery != 0) pthread_cond_wait(&n->idle, &n->mutex);
}

/* On return from any thread but the worker, no callback is running and none will start. On the
   worker it returns at once, and nodes still queued find the gate closed. */
void runtime_notifier_stop(RuntimeNotifier *n) {
  pthread_mutex_lock(&n->mutex);
  n->accepting = false;
  wait_idle_locked(n);
  pthread_mutex_unlock(&n->mutex);
}

/* Leaves the gate open, so posts made by other threads meanwhile prolong the wait. */
void runtime_notifier_wait_idle(RuntimeNotifier *n) {
  pthread_mutex_lock(&n->mutex);
  wait_idle_locked(n);
  pthread_mutex_unlock(&n->mutex);
}

/* A snapshot: the answer may be out of date as soon as the mutex is unlocked. */
bool runtime_notifier_busy(RuntimeNotifier *n) {
  pthread_mutex_lock(&n->mutex);
  bool busy = n->pending != 0 || n->in_delivery != 0;
  pthread_mutex_unlock(&n->mutex);
  return busy;
}

void runtime_notifier_release(RuntimeNotifier *n) {
  runtime_notifier_stop(n);
  drop_reference(n);
}
