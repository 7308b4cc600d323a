// The engine's dialog module of the cp312 set called from Python, through the engine bridge Java
// loaded, to the scripted showGameDialog on a JVM with -Xcheck:jni: what a game's dialog call
// sends and gets back.
#include <Python.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ov_jvm/jvm_harness.h"
#include "ov_jvm/platform_services.h"
#include "ov_renpy/native_module_set.h"
#include "python_cases.h"

// Gives the table of engine modules that RunDialogCase registers with Python, so the cases import
// the same dialog module as the engine.
extern "C" const OVRenPyNativeModuleSetV1 *OVRenPyAndroidNativeModuleSetCP312V1(const char *set_id);

namespace services = ov::jvm::services;

namespace {

// _ov_java_dialogs: scripts the Java side from Python.
PyObject *JavaAnswer(PyObject *, PyObject *args) {
  const char *reply;
  // The "z" format takes a str or None, and None arrives as a null pointer, which scripts a null
  // answer from Java.
  if (!PyArg_ParseTuple(args, "z", &reply)) return nullptr;
  if (reply != nullptr) services::answerText("showGameDialog", reply);
  else services::answerNull("showGameDialog");
  Py_RETURN_NONE;
}

PyObject *JavaThrow(PyObject *, PyObject *args) {
  const char *message;
  // Unlike in JavaAnswer, None is refused with a TypeError here, because "s" demands a str.
  if (!PyArg_ParseTuple(args, "s", &message)) return nullptr;
  services::throwOn("showGameDialog", message);
  Py_RETURN_NONE;
}

// The requests Java was shown, oldest first.
PyObject *JavaRequests(PyObject *, PyObject *) {
  PyObject *list = PyList_New(0);
  const std::string prefix = "showGameDialog(\"";
  for (const std::string &call : services::calls()) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    if (call.rfind(prefix, 0) != 0) continue;
    // Removes the prefix and the closing quote and parenthesis: showGameDialog("{}") has 20
    // characters, and 20 - 16 - 2 leaves the two of {}.
    const std::string request = call.substr(prefix.size(), call.size() - prefix.size() - 2);
    // Strict decoding raises an exception in Python if the request is not valid UTF-8.
    PyObject *text = PyUnicode_DecodeUTF8(request.data(), static_cast<Py_ssize_t>(request.size()), "strict");
    if (text == nullptr || PyList_Append(list, text) != 0) {
      Py_XDECREF(text);
      Py_DECREF(list);
      return nullptr;
    }
    // PyList_Append took its own reference, so this one has to be released.
    Py_DECREF(text);
  }
  return list;
}

PyMethodDef java_methods[] = {
    {"answer", JavaAnswer, METH_VARARGS, nullptr},
    {"throw", JavaThrow, METH_VARARGS, nullptr},
    {"requests", JavaRequests, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef java_definition = {PyModuleDef_HEAD_INIT, "_ov_java_dialogs", nullptr, -1, java_methods,
                               nullptr, nullptr, nullptr, nullptr};

PyObject *InitJava() { return PyModule_Create(&java_definition); }

// The order matters: the JVM starts first, Java then loads the bridge so that the backend can find
// it, and the modules are registered before Python starts, because the table of built-in modules
// is fixed once the interpreter is initialised.
void RunDialogCase(const char *name) {
  ov::jvm::JvmOptions options;
  options.checkJni = true;
  JNIEnv *env = ov::jvm::start(options);
  ov::jvm::loadLibrary(ov::jvm::engineBridgePath());
  services::reset();

  ov_test::AppendModuleTable(OVRenPyAndroidNativeModuleSetCP312V1(nullptr));
  ASSERT_EQ(PyImport_AppendInittab("_ov_java_dialogs", InitJava), 0);
  ov_test::StartPython({OV_TEST_CASES_DIR});
  // An empty string means the Python case passed; any other text is shown as the failure.
  EXPECT_EQ(ov_test::RunPythonCase("dialog_cases", name), "");
  EXPECT_FALSE(env->ExceptionCheck()) << "a Java exception was left pending";
}

// The test name doubles as the name of the Python case, so the two must match.
#define DIALOG_CASE(name) \
  TEST(DialogFromPython, name) { RunDialogCase(#name); }

DIALOG_CASE(each_kind_reaches_java_and_returns_its_answer)
DIALOG_CASE(java_failing_gives_empty_results)

}  // namespace
