/*
 * Builds the Python type SystemTTS, whose objects record the active channel and its token when
 * they are made. Both methods pass that recorded pair, not the channel active at the time of the
 * call, to platform_speak_on and platform_stop_speech_on. The type is made from a slot list,
 * through the interpreter's own type specification on Python 3 and through a substitute of the
 * same shape on Python 2.
 */
#include "platform_functions.h"

#include <stdint.h>

/* A speech handle bound to the session it was made in: the channel and token recorded at
 * construction, so that one kept across sessions answers False instead of speaking in the next. */
typedef struct SpeechObject {
  PyObject_HEAD
  OVRenPyPlatformChannel *channel;
  uint64_t token;
} SpeechObject;

static PyObject *speech_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
  /* kwargs is null when the call had no keyword arguments, so it is tested before its size is
     read. */
  if (PyTuple_GET_SIZE(args) != 0 || (kwargs != NULL && PyDict_GET_SIZE(kwargs) != 0)) {
    PyErr_SetString(PyExc_TypeError, "SystemTTS() takes no arguments");
    return NULL;
  }
  SpeechObject *self = (SpeechObject *)type->tp_alloc(type, 0);
  if (self == NULL) return NULL;
  /* Making a handle without a session succeeds and records null and 0. The pointer is only
     recorded: the object takes no ownership of the channel. */
  self->channel = platform_channel_active();
  self->token = self->channel != NULL ? platform_channel_token(self->channel) : 0;
  return (PyObject *)self;
}

static PyObject *speech_speak(PyObject *self, PyObject *text) {
  SpeechObject *speech = (SpeechObject *)self;
  return platform_speak_on(speech->channel, speech->token, text);
}

static PyObject *speech_stop(PyObject *self, PyObject *unused) {
  (void)unused;
  SpeechObject *speech = (SpeechObject *)self;
  return platform_stop_speech_on(speech->channel, speech->token);
}

static PyMethodDef speech_methods[] = {
    {"speak", speech_speak, METH_O, NULL},
    {"stop", speech_stop, METH_NOARGS, NULL},
    {NULL, NULL, 0, NULL}};

#if PY_MAJOR_VERSION >= 3
/* No deallocation slot is given, because neither recorded field is something the object has to
   release. */
static PyType_Slot speech_slots[] = {
    {Py_tp_new, speech_new},
    {Py_tp_methods, speech_methods},
    {0, NULL}};

/* Not subclassable; immutable where the interpreter has the notion (3.10 and later). */
#ifdef Py_TPFLAGS_IMMUTABLETYPE
#define SPEECH_TYPE_FLAGS (Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE)
#else
#define SPEECH_TYPE_FLAGS Py_TPFLAGS_DEFAULT
#endif

/* Py_TPFLAGS_BASETYPE is left out of the flags, and that is what forbids subclasses. */
static PyType_Spec speech_spec = {
    .name = "_ov_renpy_platform.SystemTTS",
    .basicsize = sizeof(SpeechObject),
    .itemsize = 0,
    .flags = SPEECH_TYPE_FLAGS,
    .slots = speech_slots,
};

/* Returns a new reference, or null with an exception set. */
PyObject *platform_speech_type_create(void) { return PyType_FromSpec(&speech_spec); }
#else
static OvPython2TypeSlot speech_slots[] = {
    {OV_PYTHON2_SLOT_METHODS, speech_methods},
    {OV_PYTHON2_SLOT_NEW, (void *)speech_new},
    {OV_PYTHON2_SLOT_END, NULL}};

static const OvPython2TypeDefinition speech_definition = {
    .name = "_ov_renpy_platform.SystemTTS",
    .basicsize = sizeof(SpeechObject),
    .itemsize = 0,
    .flags = Py_TPFLAGS_DEFAULT,
    .slots = speech_slots,
};

PyObject *platform_speech_type_create(void) { return ov_python2_type_create(&speech_definition); }
#endif
