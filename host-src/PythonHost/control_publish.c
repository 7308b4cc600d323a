/*
 * Carries what the engine's Python code reports to the sinks of the active control channel. A call
 * parses its arguments, checks their values and the channel, and then hands the data on; bad input
 * raises in Python and reaches no sink. Progress and exceptions go straight to their sinks, while
 * interaction flags and skip events are first stored in the channel and then sent as a snapshot.
 * The interaction functions work without a sink, but the others refuse when theirs is missing.
 */
#include "control_functions.h"

#include <stdbool.h>
#include <stdint.h>

#include "control_channel.h"

static const char interaction_unavailable[] = "Ren'Py interaction channel is unavailable";

/* The runtime releases a channel before freeing it: a second load of the slot that still names
 * the channel means it was not released in between. */
static bool still_active(const OVRenPyControlChannel *channel) { return control_channel_active() == channel; }

/* Answers NULL so that callers can raise and return in one statement. */
static PyObject *refuse(const char *text) {
  PyErr_SetString(PyExc_RuntimeError, text);
  return NULL;
}

PyObject *control_publish_game_progress(PyObject *self, PyObject *args) {
  (void)self;
  static const char unavailable[] = "Ren'Py game progress channel is unavailable";
  unsigned int status;
  long long seen, total;
  if (!PyArg_ParseTuple(args, "ILL", &status, &seen, &total)) return NULL;
  /* Checked while still signed: after the cast to uint64_t below, -1 would pass as a huge count. */
  if (seen < 0 || total < 0) return refuse(unavailable);
  OVRenPyControlChannel *channel = control_channel_active();
  if (channel == NULL || channel->progress_sink == NULL || status < 1 || status > 4) return refuse(unavailable);
  /* Only status 1 carries counts; statuses 2 to 4 must send zeros. So (1, 40, 100) and (2, 0, 0)
     pass, while (1, 101, 100) and (2, 0, 100) are refused. */
  if (status == 1 ? seen > total : (seen != 0 || total != 0)) return refuse(unavailable);
  if (!still_active(channel)) return refuse(unavailable);
  /* The sink itself may decline, and Python then sees the same error as for a missing channel. */
  if (channel->progress_sink(channel->progress_user, status, (uint64_t)seen, (uint64_t)total) != 0)
    return refuse(unavailable);
  Py_RETURN_NONE;
}

/* Reads the state back from the channel, so the sink gets flags, change count and skip count even
   when just one of them changed. Without a sink the stored state can still be read by snapshot. */
static void notify_interaction(OVRenPyControlChannel *channel) {
  if (channel->interaction_sink == NULL) return;
  uint32_t flags;
  uint64_t changes, skips;
  control_channel_interaction_snapshot(channel, &flags, &changes, &skips);
  channel->interaction_sink(channel->interaction_user, flags, changes, skips);
}

/* The two flag values are positions in the argument list: 4 is the third argument, 16 the fifth. */
enum { interaction_arguments = 7, main_menu_active = 4, main_menu_presented = 16 };

PyObject *control_publish_interaction_state(PyObject *self, PyObject *args) {
  (void)self;
  PyObject *values[interaction_arguments];
  if (!PyArg_ParseTuple(args, "OOOOOOO", &values[0], &values[1], &values[2], &values[3], &values[4], &values[5],
                        &values[6]))
    return NULL;
  /* Every argument is evaluated; the first error is the one raised. */
  uint32_t flags = 0;
  PyObject *error_type = NULL, *error_value = NULL, *error_traceback = NULL;
  for (int i = 0; i < interaction_arguments; ++i) {
    /* Truth testing can run Python code, which is why the channel is looked up only after this
       loop. */
    int truth = PyObject_IsTrue(values[i]);
    if (truth < 0) {
      /* Fetching also clears the pending error, so the remaining arguments are tested with none
         set. The references are owned here until PyErr_Restore takes them back. */
      if (error_type == NULL) PyErr_Fetch(&error_type, &error_value, &error_traceback);
      else PyErr_Clear();
    } else if (truth) {
      flags |= 1u << i;
    }
  }
  if (error_type != NULL) {
    PyErr_Restore(error_type, error_value, error_traceback);
    return NULL;
  }
  /* Arguments 1, 0, 1, 0, 1, 0, 0 give 1 + 4 + 16 = 21 and pass; the fifth alone gives 16 and
     raises. This comes before the channel lookup, so the ValueError appears even with no channel
     active. */
  if ((flags & main_menu_presented) && !(flags & main_menu_active)) {
    PyErr_SetString(PyExc_ValueError, "a presented main-menu frame requires active main-menu state");
    return NULL;
  }
  OVRenPyControlChannel *channel = control_channel_active();
  if (channel == NULL || !still_active(channel)) return refuse(interaction_unavailable);
  /* Repeating the same flags stores nothing and does not call the sink. */
  if (control_channel_store_interaction(channel, flags)) notify_interaction(channel);
  Py_RETURN_NONE;
}

PyObject *control_notify_skip_blocked_by_unread(PyObject *self, PyObject *unused) {
  (void)self;
  (void)unused;
  OVRenPyControlChannel *channel = control_channel_active();
  if (channel == NULL || !still_active(channel)) return refuse(interaction_unavailable);
  /* Every event raises the count, so the sink is told each time, even though the flags are
     unchanged. */
  control_channel_count_skip_blocked(channel);
  notify_interaction(channel);
  Py_RETURN_NONE;
}

enum { startup_last_stage = 13, startup_flag_limit = 31, startup_stage_done = 8, startup_first_frame = 16 };

/* Flags 1 and 2 exclude each other, and a total of 0 sets no limit on done. With the limit of 31,
   flags of 16 or more means bit 16 is set; that needs stage 13, bit 8 and a completed, non-zero
   total. So (13, 5, 5, 24) passes, but (13, 5, 5, 16) and (13, 4, 5, 24) do not. */
static bool startup_step_valid(int stage, unsigned long long done, unsigned long long total, unsigned int flags) {
  if (stage < 1 || stage > startup_last_stage || flags > startup_flag_limit) return false;
  if ((flags & 3u) == 3u) return false;
  if (total != 0 && done > total) return false;
  if (flags >= startup_first_frame)
    return stage == startup_last_stage && (flags & startup_stage_done) && done == total && total >= 1;
  return true;
}

PyObject *control_publish_startup_progress(PyObject *self, PyObject *args) {
  (void)self;
  int stage;
  unsigned long long done, total;
  unsigned int flags;
  if (!PyArg_ParseTuple(args, "iKKI", &stage, &done, &total, &flags)) return NULL;
  OVRenPyControlChannel *channel = control_channel_active();
  if (channel == NULL || channel->startup_sink == NULL || !startup_step_valid(stage, done, total, flags) ||
      !still_active(channel))
    return refuse("Ren'Py startup progress channel is unavailable");
  channel->startup_sink(channel->startup_user, stage, done, total, flags);
  Py_RETURN_NONE;
}

PyObject *control_publish_runtime_exception(PyObject *self, PyObject *args) {
  (void)self;
  const char *text, *detail;
  if (!PyArg_ParseTuple(args, "ss", &text, &detail)) return NULL;
  OVRenPyControlChannel *channel = control_channel_active();
  if (channel == NULL || channel->exception_sink == NULL) return refuse("Ren'Py exception channel is unavailable");
  /* Both strings belong to the Python objects in args, so a sink that needs them after the call
     must copy them. */
  channel->exception_sink(channel->exception_user, text, detail);
  Py_RETURN_NONE;
}
