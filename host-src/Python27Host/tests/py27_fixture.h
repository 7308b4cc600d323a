// A session's directory tree, the records the runner hands the CPython 2.7 host, a stand-in
// engine package whose bootstrap runs what the case writes, and a stand-in native control module
// (its selected set: every name starting with "renpy.native_"), for the host's tests.
#ifndef OV_PYTHON27HOST_TESTS_PY27_FIXTURE_H
#define OV_PYTHON27HOST_TESTS_PY27_FIXTURE_H

#include <filesystem>
#include <string>

#include "host_tree_fixture.h"
#include "python_session.h"

namespace ov_test {

// Counts its calls; registers the stand-in "_ov_renpy_native_control". 0 / -1.
int register_py27_test_modules(void);
extern int py27_registration_calls;

class Py27Fixture : public HostTreeFixture {
 protected:
  void SetUp() override;

  void write_file(const std::filesystem::path &path, const std::string &text);
  // The body of renpy.bootstrap.bootstrap(base) of the stand-in engine (indented by the fixture).
  void write_bootstrap(const std::string &body);

  // Runs one session in a claimed host; the status, with the record in result.
  int run();
  // Python code run in a namespace of its own, or in the control module's; "" on success, else
  // the exception's text.
  std::string python(const std::string &code);
  std::string in_control_module(const std::string &code);
  // repr() of an expression evaluated in the control module.
  std::string control_value(const std::string &expression);

  OVRenPyPythonSessionResultV1 result{};
};

}  // namespace ov_test

#endif
