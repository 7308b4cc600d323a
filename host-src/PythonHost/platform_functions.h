/* What the platform module's parts share. Interpreter lock held; any thread unless said. */
#ifndef OV_PYTHONHOST_PLATFORM_FUNCTIONS_H
#define OV_PYTHONHOST_PLATFORM_FUNCTIONS_H

#include <Python.h>
#include <stdbool.h>

#include "platform_channel.h"

/* The active channel while the host has not asked to exit, else null. */
OVRenPyPlatformChannel *platform_gate(void);
/* The UTF-8 form of a str (TypeError "Platform service requires a string" otherwise). */
const char *platform_utf8(PyObject *text, Py_ssize_t *length);
/* speak on the given channel and token: the module function and the speech type's method. */
PyObject *platform_speak_on(OVRenPyPlatformChannel *channel, uint64_t token, PyObject *text);
PyObject *platform_stop_speech_on(OVRenPyPlatformChannel *channel, uint64_t token);

/* platform_services.c: the services that go straight to the host on the calling thread (and
 * wait_for_resume, engine main thread only). */
PyObject *platform_activity_focused(PyObject *self, PyObject *unused);
PyObject *platform_paused(PyObject *self, PyObject *unused);
PyObject *platform_wait_for_resume(PyObject *self, PyObject *unused);
PyObject *platform_request_exit(PyObject *self, PyObject *code);
PyObject *platform_haptic(PyObject *self, PyObject *seconds);
PyObject *platform_preferred_locale(PyObject *self, PyObject *unused);
PyObject *platform_is_speaking(PyObject *self, PyObject *unused);
PyObject *platform_first_frame(PyObject *self, PyObject *unused);
PyObject *platform_wakelock(PyObject *self, PyObject *on);
PyObject *platform_lifecycle_ack(PyObject *self, PyObject *name);
PyObject *platform_map_key(PyObject *self, PyObject *args);
PyObject *platform_pause_audio(PyObject *self, PyObject *unused);
PyObject *platform_resume_audio(PyObject *self, PyObject *unused);
PyObject *platform_check_permission(PyObject *self, PyObject *name);

/* platform_speech_type.c: the type bound as "SystemTTS" and "AppleTTS". */
PyObject *platform_speech_type_create(void);

/* platform_session_context.c (engine main thread only). */
PyObject *platform_session_context(PyObject *self, PyObject *unused);

/* platform_video.c (engine main thread only). */
PyObject *platform_video_create(PyObject *self, PyObject *args);
PyObject *platform_video_state(PyObject *self, PyObject *handle);
PyObject *platform_video_stop(PyObject *self, PyObject *handle);

#endif
