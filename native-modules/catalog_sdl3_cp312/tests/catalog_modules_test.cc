// The catalog's modules as a session binds them: the provider's descriptor, every module of its
// table in the interpreter's inittab, and the signing and dialog modules called from Python.
#include <Python.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ov_renpy/native_module_set.h"
#include "python_cases.h"

extern "C" const OVRenPyNativeModuleSetV1 *OVRenPyAndroidCatalogModuleSetV1(const char *set_id);

namespace {

constexpr char kSetId[] = "renpy-8.6.0.26121501-cp312-android";

// The stand-in of the bridge's dialog entry point, loaded as Java loads the bridge, scripted from
// Python through _ov_dialog_bridge.
void *g_bridge;

// Needs g_bridge to be loaded, so the helper module that uses it is registered only in cases with
// a bridge.
template <typename Function>
Function bridgeSymbol(const char *name) {
  return reinterpret_cast<Function>(dlsym(g_bridge, name));
}

PyObject *BridgeAnswer(PyObject *, PyObject *args) {
  const char *reply;
  // "z" turns None into a null reply, so a case can also script a dialog without an answer.
  if (!PyArg_ParseTuple(args, "z", &reply)) return nullptr;
  bridgeSymbol<void (*)(const char *)>("ov_stand_in_dialog_answer")(reply);
  Py_RETURN_NONE;
}

PyObject *BridgeLastRequest(PyObject *, PyObject *) {
  const char *request = bridgeSymbol<const char *(*)()>("ov_stand_in_dialog_last_request")();
  if (request == nullptr) Py_RETURN_NONE;
  return PyUnicode_FromString(request);
}

PyMethodDef bridge_methods[] = {
    {"answer", BridgeAnswer, METH_VARARGS, nullptr},
    {"last_request", BridgeLastRequest, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef bridge_definition = {PyModuleDef_HEAD_INIT, "_ov_dialog_bridge", nullptr, -1, bridge_methods,
                                 nullptr, nullptr, nullptr, nullptr};

PyObject *InitBridge() { return PyModule_Create(&bridge_definition); }

// The order matters: inittab entries must be added before the interpreter starts. The bridge is
// loaded first because the dialog backend looks it up once per process and keeps even a null
// result; for the same reason, cases with and without a bridge cannot share a process.
void RunCatalogCase(const char *name, bool withBridge) {
  if (withBridge) {
    g_bridge = dlopen(OV_TEST_STAND_IN_BRIDGE, RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(g_bridge, nullptr) << dlerror();
    ASSERT_EQ(PyImport_AppendInittab("_ov_dialog_bridge", InitBridge), 0);
  }
  ov_test::AppendModuleTable(OVRenPyAndroidCatalogModuleSetV1(kSetId));
  ov_test::StartPython({OV_TEST_CASES_DIR});
  // An empty string means the case passed; any other text is shown as the failure.
  EXPECT_EQ(ov_test::RunPythonCase("catalog_cases", name), "");
}

TEST(CatalogProvider, AnswersOnlyItsReleasesIdentifier) {
  const OVRenPyNativeModuleSetV1 *set = OVRenPyAndroidCatalogModuleSetV1(kSetId);
  ASSERT_NE(set, nullptr);
  EXPECT_STREQ(set->engine_release, "8.6.0.26121501");
  EXPECT_STREQ(set->engine_profile, "renpy-8.6.0-sdl3");
  // Asserted rather than expected, because the next line reads index 1.
  ASSERT_EQ(set->requirement_count, 2u);
  EXPECT_STREQ(set->requirements[1], "media-backend-sdl3");
  // The catalog's own lookup answers the first four names, so they test the provider's exact
  // comparison. The last two are well-formed identifiers of other releases, one differing only in
  // its final digit.
  for (const char *other : {static_cast<const char *>(nullptr), "", "default", "renpy-native-module-set-cp312-sdl3-",
                            "renpy-8.6.0.26121502-cp312-android", "renpy-8.5.4.26111201-cp312-android"})
    EXPECT_EQ(OVRenPyAndroidCatalogModuleSetV1(other), nullptr) << (other ? other : "null");
}

TEST(CatalogProvider, HooksAcceptOnlyTheCatalogsRecord) {
  const OVRenPyNativeModuleSetV1 *set = OVRenPyAndroidCatalogModuleSetV1(kSetId);
  ASSERT_NE(set, nullptr);
  // The copy has equal contents at another address, so the refusals with 2 below show that the
  // hooks recognise the record itself and not its fields.
  const OVRenPyNativeModuleSetV1 copy = *set;
  EXPECT_EQ(set->bind(set), 0);
  EXPECT_EQ(set->teardown(set), 0);
  EXPECT_EQ(set->unbind(set), 0);
  EXPECT_EQ(set->bind(&copy), 2);
  EXPECT_EQ(set->teardown(&copy), 2);
  EXPECT_EQ(set->unbind(&copy), 2);
}

// The name serves twice: as the test's name and, turned into a string, as the name of the Python
// case to run.
#define CATALOG_CASE(name, bridge) \
  TEST(CatalogModules, name) { RunCatalogCase(#name, bridge); }

CATALOG_CASE(signing_round_trip, false)
CATALOG_CASE(signing_refuses_bad_input, false)
CATALOG_CASE(dialogs_reach_the_bridge, true)
CATALOG_CASE(dialogs_without_a_bridge_answer_nothing, false)

}  // namespace
