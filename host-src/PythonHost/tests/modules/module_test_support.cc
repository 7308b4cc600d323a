/*
 * Starts the embedded interpreter for a test and runs Python snippets in it, turning values and
 * raised errors into strings the test can compare. SetUp binds the recording bridge and registers
 * the modules, then starts the interpreter and creates one dictionary that eval and run share, so
 * names assigned by run are visible to later calls. The C functions at the end take the place of
 * the SDL layers' entries and note their calls in viewport_reports().
 */
#include "module_test_support.h"

#include "control_module.h"
#include "platform_module.h"
extern "C" {
#include "host_bridge_client.h"
}

namespace {

PyObject *set_paused(PyObject *, PyObject *value) {
  recording_bridge::record().paused = PyObject_IsTrue(value) == 1;
  Py_RETURN_NONE;
}

PyObject *set_exit_requested(PyObject *, PyObject *value) {
  recording_bridge::record().exit_requested = PyObject_IsTrue(value) == 1;
  Py_RETURN_NONE;
}

// How often the pause state was asked for, so a test can act once a wait has begun.
PyObject *paused_queries(PyObject *, PyObject *) { return PyLong_FromLong(recording_bridge::record().paused_queries.load()); }

PyMethodDef host_methods[] = {{"set_paused", set_paused, METH_O, nullptr},
                              {"paused_queries", paused_queries, METH_NOARGS, nullptr},
                              {"set_exit_requested", set_exit_requested, METH_O, nullptr},
                              {nullptr, nullptr, 0, nullptr}};
#if PY_MAJOR_VERSION >= 3
PyModuleDef host_module = {PyModuleDef_HEAD_INIT, "_test_host", nullptr, -1, host_methods,
                           nullptr, nullptr, nullptr, nullptr};
PyObject *init_host_module() { return PyModule_Create(&host_module); }
// The text of a str object.
const char *text_of(PyObject *text) { return PyUnicode_AsUTF8(text); }
#else
// A Python 2 init function returns nothing, since Py_InitModule itself enters the module; a Python
// 3 one returns the new module. Each variant thus has the signature its PyImport_AppendInittab
// expects.
void init_host_module() { Py_InitModule("_test_host", host_methods); }
const char *text_of(PyObject *text) { return PyString_AsString(text); }
#endif

PyObject *globals = nullptr;

// Needs a pending error, because the type is used without a check. Fetching clears the error and
// hands over three references, which are dropped below. Normalizing turns the value into an
// exception instance, so its str is the message: KeyError(2) gives "KeyError: 2".
std::string take_error() {
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  PyObject *text = value != nullptr ? PyObject_Str(value) : nullptr;
  std::string result = std::string(reinterpret_cast<PyTypeObject *>(type)->tp_name) + ": " +
                       (text != nullptr ? text_of(text) : "?");
  Py_XDECREF(text);
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(traceback);
  return result;
}

}  // namespace

void ModuleTest::SetUp() {
  // Static because it is bound by address and has to outlast this function.
  static const OVRenPyAndroidHostBridgeV1 bridge = recording_bridge::table();
  host_bridge_bind(&bridge);
  recording_bridge::become_main_thread();
  // The built-in module table has to be extended before the interpreter starts, so all three
  // registrations come ahead of Py_InitializeEx.
  ASSERT_EQ(register_control_module(), 0);
  ASSERT_EQ(register_platform_module(), 0);
  ASSERT_EQ(PyImport_AppendInittab(const_cast<char *>("_test_host"), init_host_module), 0);
  // The 0 keeps Python from installing its signal handlers in the test process.
  Py_InitializeEx(0);
  globals = PyDict_New();
  PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
  ASSERT_EQ(run("import _ov_renpy_native_control as c, _ov_renpy_platform as p, _test_host as host\n"
                "import threading, time, os, math"),
            "");
}

// Uses repr, so a string comes back with its quotes and can be told from a number or None.
std::string ModuleTest::eval(const std::string &expression) {
  PyObject *value = PyRun_String(expression.c_str(), Py_eval_input, globals, globals);
  if (value == nullptr) return take_error();
  PyObject *repr = PyObject_Repr(value);
  std::string result = text_of(repr);
  Py_DECREF(repr);
  Py_DECREF(value);
  return result;
}

std::string ModuleTest::run(const std::string &statements) {
  // The same dictionary serves as globals and locals, so functions and classes defined in a
  // snippet find the names of earlier ones.
  PyObject *value = PyRun_String(statements.c_str(), Py_file_input, globals, globals);
  if (value == nullptr) return take_error();
  Py_DECREF(value);
  return "";
}

ViewportReports &viewport_reports() {
  static ViewportReports reports;
  return reports;
}

// Link-level stand-ins: the SDL 2 backend reports only with a bound view and a running main loop,
// and the SDL 3 host library is not part of this process.
extern "C" void sdl2_backend_report_viewport(int width, int height, const int32_t rect[4]) {
  viewport_reports().sdl2.push_back({width, height, rect[0], rect[1], rect[2], rect[3]});
}
extern "C" void OVRenPySDL3HostReportFrameViewport(int width, int height, const int viewport[4]) {
  viewport_reports().sdl3.push_back({width, height, viewport[0], viewport[1], viewport[2], viewport[3]});
}
extern "C" void OVRenPySDL3HostResetAudio(void) { ++viewport_reports().sdl3_audio_resets; }
#if PY_MAJOR_VERSION < 3
// The SDL 1.2 layer of the Python 2 build: its viewport report and its core's audio subsystem.
extern "C" void OVRenPySDL1HostReportFrameViewport(int width, int height, const int viewport[4]) {
  viewport_reports().sdl1.push_back({width, height, viewport[0], viewport[1], viewport[2], viewport[3]});
}
// Reports the audio flag as long as the count is above zero. Each quit lowers it by one, so after
// two initialisations one quit still leaves audio on.
extern "C" uint32_t OVRenPySDL1_SDL_WasInit(uint32_t flags) {
  return (flags & 0x10u) != 0 && viewport_reports().sdl1_audio_inits > 0 ? 0x10u : 0u;
}
extern "C" void OVRenPySDL1_SDL_QuitSubSystem(uint32_t flags) {
  if ((flags & 0x10u) != 0 && viewport_reports().sdl1_audio_inits > 0) --viewport_reports().sdl1_audio_inits;
}
// Only counted; the number of initialisations stays as it is.
extern "C" void OVRenPySDL1_SDL_AudioQuit(void) { ++viewport_reports().sdl1_audio_quits; }
#endif
