// A session's directory tree and the records the runner hands a CPython host, shared by the host
// tests of every interpreter generation; each fills in what its generation's host needs.
#ifndef OV_PYTHONHOST_TESTS_HOST_TREE_FIXTURE_H
#define OV_PYTHONHOST_TESTS_HOST_TREE_FIXTURE_H

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "python_host.h"

namespace ov_test {

class HostTreeFixture : public ::testing::Test {
 protected:
  // Makes the tree in a fresh folder "/tmp/<prefix>-XXXXXX", the engine at renpy_dir holding an
  // empty renpy/__init__.py, and fills every path of the records.
  void make_tree(const std::string &prefix, const std::string &renpy_dir);
  void TearDown() override;

  // A copy of the stand-in adapters in a temporary folder that a case may change.
  std::string copy_adapters();
  std::filesystem::path make_dir(const std::string &relative);

  int create() { return create_python_host(&params, &host_params, &host); }
  // create, then release; the status of create.
  int create_and_release();

  std::filesystem::path tree;
  std::string game, saves, renpy, container, cache, logs, temporary, engine_library;
  std::string substrate_root, stdlib_dir, adapter_root;
  OVRenPyRuntimeCreateParamsV1 params{};
  OVRenPyPythonHostParamsV1 host_params{};
  OVRenPyPythonHost *host = nullptr;
};

}  // namespace ov_test

#endif
