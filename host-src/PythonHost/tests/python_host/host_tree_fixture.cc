/*
 * Creates a disposable directory tree for one case and points both parameter records at it, then
 * removes the tree when the case ends. The records borrow their text from the fixture's string
 * members, so make_tree assigns the strings first and takes the pointers afterwards. Cases then
 * change a record or the copied adapters before they call create.
 */
#include "host_tree_fixture.h"

#include <stdlib.h>

#include <fstream>
#include <vector>

#include "ov_renpy/runtime_codes.h"

namespace fs = std::filesystem;

namespace ov_test {

fs::path HostTreeFixture::make_dir(const std::string &relative) {
  fs::path path = tree / relative;
  fs::create_directories(path);
  return path;
}

void HostTreeFixture::make_tree(const std::string &prefix, const std::string &renpy_dir) {
  std::string pattern_text = "/tmp/" + prefix + "-XXXXXX";
  // mkdtemp writes the generated name over the X characters, so it needs a writable buffer that
  // ends in NUL.
  std::vector<char> pattern(pattern_text.begin(), pattern_text.end());
  pattern.push_back('\0');
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  // Resolving symlinks here lets cases compare their paths directly with the resolved roots the
  // host stores.
  tree = fs::canonical(pattern.data());
  game = make_dir("game");
  saves = make_dir("saves");
  renpy = make_dir(renpy_dir);
  container = make_dir("container");
  cache = make_dir("container/cache");
  logs = make_dir("container/logs");
  temporary = make_dir("container/tmp");
  engine_library = make_dir("engine-lib");
  make_dir(renpy_dir + "/renpy");
  std::ofstream(fs::path(renpy) / "renpy" / "__init__.py") << "";
  substrate_root = fs::canonical(OV_TEST_PYTHON_HOME);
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

  host_params.size = sizeof host_params;
  host_params.substrate_root = substrate_root.c_str();
  host_params.renpy_root = renpy.c_str();
  host_params.platform_tag = "android-x86_64";
  host_params.device_idiom = 1;
  host_params.preferred_locale = "en-US";
  host_params.adapter_root = adapter_root.c_str();
}

void HostTreeFixture::TearDown() {
  // With an error code the removal does not throw, so a leftover tree cannot fail a case that
  // passed.
  std::error_code ignored;
  fs::remove_all(tree, ignored);
}

std::string HostTreeFixture::copy_adapters() {
  fs::path copy = make_dir("adapters");
  for (const auto &entry : fs::directory_iterator(OV_TEST_ADAPTER_DIR))
    if (entry.path().extension() == ".py") fs::copy_file(entry.path(), copy / entry.path().filename());
  // The assignment may move the string's buffer, so the pointer in the record is taken again right
  // after it.
  adapter_root = copy;
  host_params.adapter_root = adapter_root.c_str();
  return adapter_root;
}

int HostTreeFixture::create_and_release() {
  int status = create();
  // A failed create leaves nothing to release; after a successful one the pointer is cleared so
  // that no case uses the released host.
  if (status == OV_RENPY_STATUS_OK) {
    EXPECT_EQ(release_python_host(host), OV_RENPY_STATUS_OK);
    host = nullptr;
  }
  return status;
}

}  // namespace ov_test
