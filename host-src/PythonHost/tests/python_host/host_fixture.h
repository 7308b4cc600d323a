// A session's directory tree, the records the runner hands the host, and a stand-in native control
// module with a chosen selected set, for the CPython host's tests (one process per case).
#ifndef OV_PYTHONHOST_TESTS_HOST_FIXTURE_H
#define OV_PYTHONHOST_TESTS_HOST_FIXTURE_H

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "python_host.h"

namespace ov_test {

// Registers the stand-in "_ov_renpy_native_control": its selected set is every name starting
// with "renpy.native_", each created as an empty module. 0 / -1.
int register_test_native_control(void);

class HostFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A copy of the stand-in adapters in a temporary folder that a test may change.
  std::string copy_adapters();
  std::filesystem::path make_dir(const std::string &relative);

  int create() { return create_python_host(&params, &host_params, &host); }
  // create, then release; the status of create.
  int create_and_release();
  // Python code run in the current control module's namespace; "" on success.
  std::string in_control_module(const std::string &code);

  std::filesystem::path tree;
  std::string game, saves, renpy, container, cache, logs, temporary, engine_library;
  std::string substrate_root, stdlib_dir, extra_path, adapter_root;
  OVRenPyRuntimeCreateParamsV1 params{};
  OVRenPyPythonHostParamsV1 host_params{};
  OVRenPyPythonHost *host = nullptr;
};

}  // namespace ov_test

#endif
