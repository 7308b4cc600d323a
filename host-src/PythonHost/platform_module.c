#include "platform_module.h"

#include <stdlib.h>
#include <string.h>

#include "host_bridge_client.h"
#include "platform_functions.h"
#include "platform_requests.h"
#include "platform_url.h"
#include "substrate_export.h"

/* Decided by the first call, which the module registration makes on the engine main thread
 * before the interpreter starts; later calls only read it. */
static bool registration_decided;
static int registration_result;

int register_platform_module(void) {
  if (!registration_decided) {
    registration_decided = true;
    registration_result = -1;
    if (!Py_IsInitialized() && PyImport_AppendInittab("_ov_renpy_platform", OV_PLATFORM_MODULE_INIT) == 0)
      registration_result = 0;
  }
  return registration_result;
}

OVRenPyPlatformChannel *platform_gate(void) {
  OVRenPyPlatformChannel *channel = platform_channel_active();
  return channel != NULL && !host_bridge_exit_requested() ? channel : NULL;
}

const char *platform_utf8(PyObject *text, Py_ssize_t *length) {
#if PY_MAJOR_VERSION < 3
  /* A str is taken as its bytes, a unicode object through the default encoding. */
  return ov_python2_text_bytes(text, length, "Platform service requires a string");
#endif
  if (!PyUnicode_Check(text)) {
    PyErr_SetString(PyExc_TypeError, "Platform service requires a string");
    return NULL;
  }
  return PyUnicode_AsUTF8AndSize(text, length);
}

static PyObject *request_answer(int submitted) {
  if (submitted < 0) return PyErr_NoMemory();
  return PyBool_FromLong(submitted);
}

enum { speech_max_bytes = 262144 };

PyObject *platform_speak_on(OVRenPyPlatformChannel *channel, uint64_t token, PyObject *text) {
  Py_ssize_t length;
  const char *utf8 = platform_utf8(text, &length);
  if (utf8 == NULL) return NULL;
  if (length < 1 || length > speech_max_bytes || memchr(utf8, '\0', (size_t)length) != NULL) Py_RETURN_FALSE;
  return request_answer(platform_submit_request(channel, token, PLATFORM_REQUEST_SPEAK, utf8, (size_t)length));
}

PyObject *platform_stop_speech_on(OVRenPyPlatformChannel *channel, uint64_t token) {
  return request_answer(platform_submit_request(channel, token, PLATFORM_REQUEST_STOP_SPEECH, "", 0));
}

static PyObject *open_url(PyObject *self, PyObject *args, PyObject *kwargs) {
  (void)self;
  static char *keywords[] = {"url", "new", "autoraise", NULL};
  PyObject *url, *ignored_new = NULL, *ignored_autoraise = NULL;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|OO:open_url", keywords, &url, &ignored_new, &ignored_autoraise))
    return NULL;
  Py_ssize_t length;
  const char *utf8 = platform_utf8(url, &length);
  if (utf8 == NULL) return NULL;
  if (length < 1 || (size_t)length > PLATFORM_URL_MAX_BYTES) Py_RETURN_FALSE;
  char *copy = malloc((size_t)length + 1);
  if (copy == NULL) return PyErr_NoMemory();
  memcpy(copy, utf8, (size_t)length + 1);
  size_t scheme = 0;
  int submitted = 0;
  OVRenPyPlatformChannel *channel = NULL;
  if (platform_url_normalise(copy, (size_t)length, &scheme) && (channel = platform_gate()) != NULL &&
      platform_channel_allows_scheme(channel, copy, scheme))
    submitted = platform_submit_request(channel, platform_channel_token(channel), PLATFORM_REQUEST_OPEN_URL, copy,
                                        (size_t)length);
  free(copy);
  return request_answer(submitted);
}

static PyObject *network_access_allowed(PyObject *self, PyObject *unused) {
  (void)self;
  (void)unused;
  OVRenPyPlatformChannel *channel = platform_channel_active();
  return PyBool_FromLong(channel != NULL && (channel->permission_bits & 1u) != 0);
}

static PyObject *speak(PyObject *self, PyObject *text) {
  (void)self;
  OVRenPyPlatformChannel *channel = platform_channel_active();
  return platform_speak_on(channel, channel != NULL ? platform_channel_token(channel) : 0, text);
}

static PyObject *stop_speech(PyObject *self, PyObject *unused) {
  (void)self;
  (void)unused;
  OVRenPyPlatformChannel *channel = platform_channel_active();
  return platform_stop_speech_on(channel, channel != NULL ? platform_channel_token(channel) : 0);
}

/* Docstring-less, in the module's published order. */
static PyMethodDef platform_methods[] = {
    {"open_url", (PyCFunction)(void (*)(void))open_url, METH_VARARGS | METH_KEYWORDS, NULL},
    {"network_access_allowed", network_access_allowed, METH_NOARGS, NULL},
    {"speak", speak, METH_O, NULL},
    {"stop_speech", stop_speech, METH_NOARGS, NULL},
    {"activity_focused", platform_activity_focused, METH_NOARGS, NULL},
    {"paused", platform_paused, METH_NOARGS, NULL},
    {"wait_for_resume", platform_wait_for_resume, METH_NOARGS, NULL},
    {"request_exit", platform_request_exit, METH_O, NULL},
    {"haptic", platform_haptic, METH_O, NULL},
    {"preferred_locale", platform_preferred_locale, METH_NOARGS, NULL},
    {"is_speaking", platform_is_speaking, METH_NOARGS, NULL},
    {"first_frame", platform_first_frame, METH_NOARGS, NULL},
    {"wakelock", platform_wakelock, METH_O, NULL},
    {"lifecycle_ack", platform_lifecycle_ack, METH_O, NULL},
    {"map_key", platform_map_key, METH_VARARGS, NULL},
    {"pause_audio", platform_pause_audio, METH_NOARGS, NULL},
    {"resume_audio", platform_resume_audio, METH_NOARGS, NULL},
    {"check_permission", platform_check_permission, METH_O, NULL},
    {"session_context", platform_session_context, METH_NOARGS, NULL},
    {"video_create", platform_video_create, METH_VARARGS, NULL},
    {"video_state", platform_video_state, METH_O, NULL},
    {"video_stop", platform_video_stop, METH_O, NULL},
    {NULL, NULL, 0, NULL}};

static const char platform_doc[] = "Trusted Android platform services.";

#if PY_MAJOR_VERSION >= 3
static struct PyModuleDef platform_module = {
    PyModuleDef_HEAD_INIT,
    .m_name = "_ov_renpy_platform",
    .m_doc = platform_doc,
    .m_size = -1,
    .m_methods = platform_methods,
};

#endif

static int add_type(PyObject *module, const char *name, PyObject *type) {
#if PY_MAJOR_VERSION < 3
  return ov_python2_module_add(module, name, type);
#endif
  Py_INCREF(type);
  if (PyModule_AddObject(module, name, type) == 0) return 0;
  Py_DECREF(type);
  return -1;
}

#if PY_MAJOR_VERSION >= 3
#define return_module(m) return (m)
OV_EXPORT PyMODINIT_FUNC PyInit__ov_renpy_platform(void) {
  PyObject *module = PyModule_Create(&platform_module);
#else
/* CPython 2 owns the module through sys.modules; a failure leaves the import's error pending. */
#define return_module(m) return
OV_EXPORT PyMODINIT_FUNC init_ov_renpy_platform(void) {
  PyObject *module = ov_python2_module_create("_ov_renpy_platform", platform_doc, platform_methods);
  Py_XINCREF(module);
#endif
  if (module == NULL) return_module(NULL);
  PyObject *type = platform_speech_type_create();
  if (type == NULL || add_type(module, "SystemTTS", type) != 0 || add_type(module, "AppleTTS", type) != 0) {
    Py_XDECREF(type);
    Py_DECREF(module);
#if PY_MAJOR_VERSION < 3
    PyObject *type_, *value, *traceback;
    PyErr_Fetch(&type_, &value, &traceback);
    if (PyDict_DelItemString(PyImport_GetModuleDict(), "_ov_renpy_platform") != 0) PyErr_Clear();
    PyErr_Restore(type_, value, traceback);
#endif
    return_module(NULL);
  }
  Py_DECREF(type);
  return_module(module);
}
