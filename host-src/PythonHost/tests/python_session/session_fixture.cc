#include "session_fixture.h"

#include <Python.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "ov_renpy/runtime_codes.h"
#include "python_host_state.h"
#include "python_script.h"

namespace fs = std::filesystem;

namespace ov_test {
namespace {

// The game's init block: hands the knobs' relaunch function to the engine.
const char kRelaunchInit[] =
    "init 0 python hide:\n"
    "    import renpy.exports\n"
    "    renpy.exports.relaunch_handler = _ov_test_relaunch\n";

PyObject *c_getenv(PyObject *, PyObject *name) {
  const char *text = PyUnicode_Check(name) ? PyUnicode_AsUTF8(name) : nullptr;
  if (text == nullptr) return nullptr;
  const char *value = getenv(text);
  // None keeps an unset variable apart from one set to an empty string, as HOMEDRIVE is during a
  // session.
  if (value == nullptr) Py_RETURN_NONE;
  return PyUnicode_FromString(value);
}

// Has static lifetime because the function object made from it keeps a pointer to this definition.
PyMethodDef c_getenv_definition = {"_ov_test_c_getenv", c_getenv, METH_O, nullptr};

}  // namespace

void SessionFixture::SetUp() {
  HostFixture::SetUp();
  fs::remove_all(fs::path(renpy) / "renpy");
  fs::copy(fs::path(OV_TEST_ENGINE_DIR) / "renpy", fs::path(renpy) / "renpy", fs::copy_options::recursive);
  game_dir = make_dir("game/game");
  std::ofstream(fs::path(game_dir) / "ov_test_relaunch.rpy") << kRelaunchInit;
  copy_adapters();
  std::ifstream knob_source(OV_TEST_LIFECYCLE_KNOBS);
  // Appending keeps the adapter's code and puts the knobs last, where their definitions replace
  // earlier ones of the same name. It has to follow copy_adapters().
  std::ofstream(fs::path(adapter_root) / "OVRenPyPythonLifecycle.py", std::ios::app) << knob_source.rdbuf();
  write_steps("[]");
}

void SessionFixture::write_steps(const std::string &steps) {
  std::ofstream(fs::path(game_dir) / "ovscript.json") << "{\"steps\": " << steps << "}\n";
}

void SessionFixture::start() {
  ASSERT_EQ(create(), OV_RENPY_STATUS_OK) << python_host_error(nullptr);
}

int SessionFixture::run() {
  // Clears what an earlier run left behind; size must then be filled in, as a record that is too
  // small is refused.
  result = OVRenPyPythonSessionResultV1{};
  result.size = sizeof result;
  return run_python_session(host, &result);
}

void SessionFixture::knobs(const std::string &code) { ASSERT_EQ(in_control_module(code), ""); }

std::string SessionFixture::control_value(const std::string &expression) {
  // Executed code returns no value, so the repr travels through a module variable. If the
  // expression raises, the caller gets the traceback text instead.
  std::string outcome = in_control_module("_test_value = repr(" + expression + ")\n");
  if (!outcome.empty()) return outcome;
  // These lookups return borrowed references, so nothing is released here.
  PyObject *module = PyDict_GetItemString(PyImport_GetModuleDict(), "_ov_renpy_host");
  PyObject *value = PyDict_GetItemString(PyModule_GetDict(module), "_test_value");
  return PyUnicode_AsUTF8(value);
}

void SessionFixture::expose_c_getenv() {
  PyObject *function = PyCFunction_New(&c_getenv_definition, nullptr);
  ASSERT_NE(function, nullptr);
  ASSERT_EQ(PyDict_SetItemString(PyEval_GetBuiltins(), "_ov_test_c_getenv", function), 0);
  // The builtins dict holds its own reference by now.
  Py_DECREF(function);
}

bool SessionFixture::poisoned() const { return python_host_process()->poisoned; }

std::string SessionFixture::read_file(const std::string &path) const {
  std::ifstream stream(path, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

}  // namespace ov_test
