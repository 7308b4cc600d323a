#include "host_fixture.h"

#include <Python.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>

#include "ov_renpy/runtime_codes.h"
#include "python_script.h"

namespace fs = std::filesystem;

namespace ov_test {
namespace {

const char *const kPrefix = "renpy.native_";
// The compiled module the stand-in engine imports when it is imported; it has no pygame layer here.
const char *const kEngineMember = "renpy.display.render";

PyObject *initialize(PyObject *, PyObject *args) {
  const char *name = nullptr;
  PyObject *spec = nullptr;
  if (!PyArg_ParseTuple(args, "s|O", &name, &spec)) return nullptr;
  return PyModule_New(name);
}
PyObject *execute(PyObject *, PyObject *) { Py_RETURN_NONE; }
PyObject *available(PyObject *, PyObject *args) {
  const char *name = nullptr;
  if (!PyArg_ParseTuple(args, "s", &name)) return nullptr;
  return PyBool_FromLong(strncmp(name, kPrefix, strlen(kPrefix)) == 0 || strcmp(name, kEngineMember) == 0);
}

PyMethodDef methods[] = {
    {"_initialize_selected_native_module", initialize, METH_VARARGS, nullptr},
    {"_exec_selected_native_module", execute, METH_VARARGS, nullptr},
    {"_selected_native_module_available", available, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};
PyModuleDef definition = {PyModuleDef_HEAD_INIT, "_ov_renpy_native_control", nullptr, -1, methods,
                          nullptr, nullptr, nullptr, nullptr};
PyObject *init_native_control() { return PyModule_Create(&definition); }

}  // namespace

int register_test_native_control(void) {
  return PyImport_AppendInittab("_ov_renpy_native_control", init_native_control);
}

fs::path HostFixture::make_dir(const std::string &relative) {
  fs::path path = tree / relative;
  fs::create_directories(path);
  return path;
}

void HostFixture::SetUp() {
  char pattern[] = "/tmp/ov-python-host-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  tree = fs::canonical(pattern);
  game = make_dir("game");
  saves = make_dir("saves");
  renpy = make_dir("renpy");
  container = make_dir("container");
  cache = make_dir("container/cache");
  logs = make_dir("container/logs");
  temporary = make_dir("container/tmp");
  engine_library = make_dir("engine-lib");
  make_dir("renpy/renpy");
  std::ofstream(fs::path(renpy) / "renpy" / "__init__.py") << "";
  substrate_root = fs::canonical(OV_TEST_PYTHON_HOME);
  stdlib_dir = substrate_root + "/lib/python" OV_TEST_PYTHON_LINE;
  extra_path = stdlib_dir + "/lib-dynload";
  adapter_root = OV_TEST_ADAPTER_DIR;

  params.size = sizeof params;
  params.version = OV_RENPY_RUNTIME_ABI_VERSION;
  params.game_root = game.c_str();
  params.save_root = saves.c_str();
  params.renpy_root = renpy.c_str();
  params.writable_container_root = container.c_str();
  params.cache_root = cache.c_str();
  params.log_root = logs.c_str();
  params.temporary_root = temporary.c_str();
  params.substrate_root = substrate_root.c_str();
  params.engine_library_root = engine_library.c_str();
  params.configuration_flags = 4 | 16 | 1;

  host_params.size = sizeof host_params;
  host_params.substrate_root = substrate_root.c_str();
  host_params.stdlib_dir = stdlib_dir.c_str();
  host_params.extra_search_path = extra_path.c_str();
  host_params.renpy_root = renpy.c_str();
  host_params.engine_release = "8.3.7";
  host_params.abi_tag = OV_TEST_ABI;
  host_params.module_set_id = "renpy-8.3.7";
  host_params.platform_tag = "android-x86_64";
  host_params.device_idiom = 1;
  host_params.preferred_locale = "en-US";
  host_params.register_modules = register_test_native_control;
  host_params.adapter_root = adapter_root.c_str();
}

void HostFixture::TearDown() {
  std::error_code ignored;
  fs::remove_all(tree, ignored);
}

std::string HostFixture::copy_adapters() {
  fs::path copy = make_dir("adapters");
  for (const auto &entry : fs::directory_iterator(OV_TEST_ADAPTER_DIR))
    if (entry.path().extension() == ".py") fs::copy_file(entry.path(), copy / entry.path().filename());
  adapter_root = copy;
  host_params.adapter_root = adapter_root.c_str();
  return adapter_root;
}

int HostFixture::create_and_release() {
  int status = create();
  if (status == OV_RENPY_STATUS_OK) {
    EXPECT_EQ(release_python_host(host), OV_RENPY_STATUS_OK);
    host = nullptr;
  }
  return status;
}

std::string HostFixture::in_control_module(const std::string &code) {
  PyObject *module = PyDict_GetItemString(PyImport_GetModuleDict(), "_ov_renpy_host");
  if (module == nullptr) return "no control module is registered";
  return run_python(PyModule_GetDict(module), code);
}

}  // namespace ov_test
