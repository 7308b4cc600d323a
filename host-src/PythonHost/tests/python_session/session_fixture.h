// A session tree with the stand-in engine as the host's Ren'Py root, a game whose script a test
// writes, and the stand-in lifecycle adapter with the knobs of session_lifecycle_knobs.py.
#ifndef OV_PYTHONHOST_TESTS_SESSION_FIXTURE_H
#define OV_PYTHONHOST_TESTS_SESSION_FIXTURE_H

#include <string>

#include "host_fixture.h"
#include "python_session.h"

namespace ov_test {

class SessionFixture : public HostFixture {
 protected:
  void SetUp() override;

  // The game's ovscript.json: steps is the JSON list of steps.
  void write_steps(const std::string &steps);
  // create_python_host, which must succeed.
  void start();
  // run_python_session with a fresh record; its status.
  int run();
  // Python code in the control module, which must succeed.
  void knobs(const std::string &code);
  // A Python expression evaluated in the control module, as its repr.
  std::string control_value(const std::string &expression);
  // Makes _ov_test_c_getenv(name) (the C library's getenv) a builtin for the next run.
  void expose_c_getenv();
  bool poisoned() const;
  std::string error() const { return python_host_error(host); }
  std::string read_file(const std::string &path) const;

  std::string game_dir;  // the engine's game directory (game root/game)
  OVRenPyPythonSessionResultV1 result{};
};

}  // namespace ov_test

#endif
