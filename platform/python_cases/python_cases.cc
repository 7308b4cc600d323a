/*
 * Brings up an embedded interpreter for tests and turns what happens in it into C++ strings and
 * exceptions. The order matters: the module table goes into the inittab first, then the
 * interpreter starts, and only then can texts be published or cases run, since both need live
 * Python objects. Texts reach the cases through a module object placed in sys.modules. Setup
 * errors throw std::runtime_error, while an exception raised by a case comes back as text.
 */
#include "python_cases.h"

#include "module_set_rules.h"

#include <Python.h>

#include <cstdlib>
#include <stdexcept>

namespace ov_test {
namespace {

void Check(PyStatus status, const char *what) {
  // An exit request counts as an exception here as well and carries no message, hence the fallback
  // text.
  if (PyStatus_Exception(status)) {
    throw std::runtime_error(std::string(what) + ": " + (status.err_msg ? status.err_msg : "failed"));
  }
}

void AppendPath(PyConfig *config, const std::string &path) {
  wchar_t *wide = Py_DecodeLocale(path.c_str(), nullptr);
  if (wide == nullptr) {
    throw std::runtime_error("could not decode " + path);
  }
  PyStatus status = PyWideStringList_Append(&config->module_search_paths, wide);
  // The list keeps its own copy, so the buffer is freed at once, before Check can throw.
  PyMem_RawFree(wide);
  Check(status, "module search path");
}

PyObject *CaseTexts() {
  PyObject *modules = PyImport_GetModuleDict();
  PyObject *texts = PyDict_GetItemString(modules, "_ov_case_texts");
  if (texts == nullptr) {
    texts = PyModule_New("_ov_case_texts");
    PyDict_SetItemString(modules, "_ov_case_texts", texts);
    // sys.modules now holds the module, so this reference is dropped and callers get a borrowed
    // pointer in either case; they must not release it.
    Py_DECREF(texts);
  }
  return texts;
}

// The import sits inside the try, so a module that fails to load is reported like a failing case.
// BaseException also catches SystemExit, which would otherwise escape the runner.
const char kRunner[] =
    "import importlib, traceback\n"
    "def run(module, function):\n"
    "    try:\n"
    "        getattr(importlib.import_module(module), function)()\n"
    "    except BaseException:\n"
    "        return traceback.format_exc()\n"
    "    return ''\n";

}  // namespace

void AppendModuleTable(const OVRenPyNativeModuleSetV1 *set) {
  if (set == nullptr) throw std::runtime_error("no module set");
  for (uint64_t i = 0; i < set->module_count; ++i) {
    // Entries at the record's fixed stride, as the substrate reads them.
    const OVRenPyNativeModuleBindingV1 &entry = *ov_renpy_module_set_entry(set, i);
    if (PyImport_AppendInittab(entry.name, reinterpret_cast<PyObject *(*)(void)>(entry.init)) != 0)
      throw std::runtime_error(std::string("the inittab refused ") + entry.name);
  }
}

void StartPython(const std::vector<std::string> &paths) {
  PyConfig config;
  PyConfig_InitIsolatedConfig(&config);
  config.write_bytecode = 0;
  config.install_signal_handlers = 0;
  config.site_import = 0;
  Check(PyConfig_SetBytesString(&config, &config.home, OV_TEST_PYTHON_HOME), "home");
  Check(PyConfig_SetBytesString(&config, &config.program_name, "OrvaleRenPyTests"), "program name");
  // Tells Python to take the list below as it stands instead of working out its own search path.
  config.module_search_paths_set = 1;
  AppendPath(&config, OV_TEST_PYTHON_STDLIB);
  AppendPath(&config, std::string(OV_TEST_PYTHON_STDLIB) + "/lib-dynload");
  AppendPath(&config, OV_TEST_CASE_CHECKS_DIR);
  for (const std::string &path : paths) {
    AppendPath(&config, path);
  }
  PyStatus status = Py_InitializeFromConfig(&config);
  // Cleared before the check, which may throw, so the config's strings are released either way.
  PyConfig_Clear(&config);
  Check(status, "interpreter start");
}

void SetCaseText(const char *name, const char *text) {
  PyObject *value = PyUnicode_FromString(text);
  if (value == nullptr || PyObject_SetAttrString(CaseTexts(), name, value) != 0) {
    PyErr_Print();
    throw std::runtime_error(std::string("could not publish ") + name);
  }
  // The module holds its own reference by now.
  Py_DECREF(value);
}

std::string RunPythonCase(const char *module, const char *function) {
  PyObject *globals = PyDict_New();
  PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
  PyObject *done = PyRun_String(kRunner, Py_file_input, globals, globals);
  Py_XDECREF(done);
  // The object behind done is already released; the pointer serves only as a sign that the runner
  // compiled and ran.
  PyObject *run = done ? PyDict_GetItemString(globals, "run") : nullptr;
  PyObject *result = run ? PyObject_CallFunction(run, "ss", module, function) : nullptr;
  std::string text;
  if (result == nullptr || !PyUnicode_Check(result)) {
    PyErr_Print();
    text = "the case runner itself failed";
  } else {
    // The UTF-8 buffer belongs to result, so the text is copied before the release below.
    text = PyUnicode_AsUTF8(result);
  }
  Py_XDECREF(result);
  Py_DECREF(globals);
  return text;
}

}  // namespace ov_test
