/*
 * Gives the engine's Python code a built-in module through which it polls host actions, resets
 * media, reports the frame viewport and reaches functions implemented elsewhere. Registration has
 * to come before the interpreter starts; Python then creates the module from the method table on
 * import. A poll first drains the host's queued tasks and then takes the active channel's action
 * word. A viewport report counts a frame on that channel, checks the rectangle and passes it to
 * the SDL backends in the build. With no active channel, both return quietly instead of raising.
 */
#include "control_module.h"

#include <math.h>
#include <stdbool.h>

#include "control_channel.h"
#include "control_functions.h"
#include "host_bridge_client.h"
#include "media_audio_reset.h"
#include "sdl1_host_hooks.h"
#include "sdl2_backend.h"
#include "sdl3_host_hooks.h"
#include "selected_module_import.h"
#include "substrate_export.h"
#include "text_shaper.h"

/* Decided by the first call, which the module registration makes on the engine main thread
 * before the interpreter starts; later calls only read it. */
static bool registration_decided;
static int registration_result;

int register_control_module(void) {
  if (!registration_decided) {
    registration_decided = true;
    registration_result = -1;
    /* The order matters: the table may only be extended before initialisation, so a running
       interpreter ends the test before the append is tried. Either failure leaves the stored -1 in
       place. */
    if (!Py_IsInitialized() && PyImport_AppendInittab("_ov_renpy_native_control", OV_CONTROL_MODULE_INIT) == 0)
      registration_result = 0;
  }
  return registration_result;
}

PyObject *control_poll(PyObject *self, PyObject *unused) {
  (void)self;
  (void)unused;
  /* Input and lifecycle events the host queued reach the engine before the actions are read. */
  host_bridge_drain_main_tasks();
  OVRenPyControlChannel *channel = control_channel_active();
  /* Zero stands both for no active channel and for nothing pending; Python cannot tell the two
     apart. */
  if (channel == NULL) return PyLong_FromLong(0);
  return PyLong_FromUnsignedLong(control_channel_take_actions(channel));
}

/* Needs no active channel, so it also works between sessions. Failure reaches Python as a
   RuntimeError. */
PyObject *control_cleanup_media(PyObject *self, PyObject *unused) {
  (void)self;
  (void)unused;
  if (media_audio_reset() != 0) {
    PyErr_SetString(PyExc_RuntimeError, "The selected Ren'Py native-module set did not complete cleanup");
    return NULL;
  }
  Py_RETURN_NONE;
}

/* The largest 32-bit signed integer, which a double holds exactly. Converting a double beyond the
   target's range is undefined in C, so these checks must come before the casts in the viewport
   function. */
static const double int_limit = 2147483647.0;

/* Only the window size must be whole; origin and extent may carry fractions, which the casts cut
   off. */
static bool window_extent_valid(double v) { return v >= 1.0 && v <= int_limit && floor(v) == v; }
static bool origin_valid(double v) { return v >= 0.0 && v <= int_limit; }
static bool extent_valid(double v) { return v >= 1.0 && v <= int_limit; }

/* Wrong argument types raise, but unusable geometry returns None, so a bad rectangle does not
   interrupt the engine's drawing. */
PyObject *control_publish_frame_viewport(PyObject *self, PyObject *args) {
  (void)self;
  double window_w, window_h, x, y, w, h;
  if (!PyArg_ParseTuple(args, "dddddd", &window_w, &window_h, &x, &y, &w, &h)) return NULL;
  OVRenPyControlChannel *channel = control_channel_active();
  if (channel == NULL) Py_RETURN_NONE;
  /* Counted before the geometry is checked: a frame with a rejected viewport still counts as
     presented. */
  control_channel_count_frame(channel);

  const double values[6] = {window_w, window_h, x, y, w, h};
  for (int i = 0; i < 6; ++i)
    if (!isfinite(values[i])) Py_RETURN_NONE;
  if (!window_extent_valid(window_w) || !window_extent_valid(window_h) || !origin_valid(x) || !origin_valid(y) ||
      !extent_valid(w) || !extent_valid(h))
    Py_RETURN_NONE;
  const int width = (int)window_w, height = (int)window_h;
  const int32_t rect[4] = {(int32_t)x, (int32_t)y, (int32_t)w, (int32_t)h};
  /* The rectangle must lie inside the window. For a width of 1280, x 160.5 becomes 160 and leaves
     1120, so an extent of 960 passes; x 1000 leaves 280 and an extent of 300 is dropped.
     Subtracting in 64 bits avoids the overflow that a 32-bit x plus extent could reach. */
  if ((int64_t)width - rect[0] < rect[2] || (int64_t)height - rect[1] < rect[3]) Py_RETURN_NONE;

  sdl2_backend_report_viewport(width, height, rect);
#if OV_WITH_SDL1_HOST
  OVRenPySDL1HostReportFrameViewport(width, height, rect);
#endif
#if OV_WITH_SDL3_HOST
  if (OVRenPySDL3HostReportFrameViewport != NULL) OVRenPySDL3HostReportFrameViewport(width, height, rect);
#endif
  Py_RETURN_NONE;
}

/* Python's function objects keep pointers into this table, so it must stay static. The flags must
   match each C signature: _shape_text takes a third, keyword argument, hence METH_KEYWORDS and the
   cast through a generic function pointer. The null entry ends the table. */
static PyMethodDef control_methods[] = {
    {"_publish_game_progress", control_publish_game_progress, METH_VARARGS,
     "Publish an absolute dialogue coverage snapshot."},
    {"_premultiply_glyph", ovrenpy_premultiply_glyph, METH_VARARGS,
     "Converts bounded glyph bytes to the exact text texture alpha contract."},
    {"_font_coverage", ovrenpy_font_coverage, METH_VARARGS,
     "Checks Unicode scalar coverage in bounded in-memory font bytes."},
    {"_bidi_paragraph", ovrenpy_bidi_paragraph, METH_VARARGS,
     "Resolves bounded paragraph bidi order with source-scalar ownership."},
    {"_shape_text", (PyCFunction)(void (*)(void))ovrenpy_shape_text, METH_VARARGS | METH_KEYWORDS,
     "Shapes and rasterizes bounded text with native font-cluster fallback."},
    {"poll", control_poll, METH_NOARGS, "Returns and consumes pending fixed host-control actions."},
    {"_cleanup_media", control_cleanup_media, METH_NOARGS, "Runs the trusted native Ren'Py media session boundary."},
    {"_initialize_selected_native_module", selected_native_module_initialize, METH_VARARGS,
     "Creates one exact module from the selected signed native set."},
    {"_exec_selected_native_module", selected_native_module_exec, METH_VARARGS,
     "Executes one exact multi-phase module after importlib publication."},
    {"_selected_native_module_available", selected_native_module_available, METH_VARARGS,
     "Tests membership in the selected signed native-module set."},
    {"_publish_frame_viewport", control_publish_frame_viewport, METH_VARARGS,
     "Publishes the renderer viewport for the next native presentation."},
    {"_publish_interaction_state", control_publish_interaction_state, METH_VARARGS,
     "Publishes trusted Ren'Py interaction flags to the native host."},
    {"_notify_skip_blocked_by_unread", control_notify_skip_blocked_by_unread, METH_NOARGS,
     "Publishes a trusted unread-text skip-gate event to the native host."},
    {"_publish_startup_progress", control_publish_startup_progress, METH_VARARGS,
     "Publishes trusted typed Ren'Py startup progress to the native host."},
    {"_publish_runtime_exception", control_publish_runtime_exception, METH_VARARGS,
     "Publishes a trusted Ren'Py runtime exception to the native host."},
    {NULL, NULL, 0, NULL}};

static const char control_doc[] = "Restricted native control channel owned by Orvale.";

#if PY_MAJOR_VERSION >= 3
/* A size of -1 tells Python that the module has no per-module state and does not support
   sub-interpreters, which fits functions that work on one process-wide channel. */
static struct PyModuleDef control_module = {
    PyModuleDef_HEAD_INIT,
    .m_name = "_ov_renpy_native_control",
    .m_doc = control_doc,
    .m_size = -1,
    .m_methods = control_methods,
};

OV_EXPORT PyMODINIT_FUNC PyInit__ov_renpy_native_control(void) { return PyModule_Create(&control_module); }
#else
/* Python 2 init functions return no value, so the module object is not handed back as in the
   Python 3 branch. */
OV_EXPORT PyMODINIT_FUNC init_ov_renpy_native_control(void) {
  ov_python2_module_create("_ov_renpy_native_control", control_doc, control_methods);
}
#endif
