// A session's directory tree, the records the runner hands the host, and a stand-in native control
// module with a chosen selected set, for the CPython host's tests (one process per case).
#ifndef OV_PYTHONHOST_TESTS_HOST_FIXTURE_H
#define OV_PYTHONHOST_TESTS_HOST_FIXTURE_H

#include <string>

#include "host_tree_fixture.h"

namespace ov_test {

// Registers the stand-in "_ov_renpy_native_control": its selected set is every name starting
// with "renpy.native_", each created as an empty module. 0 / -1.
int register_test_native_control(void);

class HostFixture : public HostTreeFixture {
 protected:
  void SetUp() override;

  // Python code run in the current control module's namespace; "" on success.
  std::string in_control_module(const std::string &code);

  std::string extra_path;
};

}  // namespace ov_test

#endif
