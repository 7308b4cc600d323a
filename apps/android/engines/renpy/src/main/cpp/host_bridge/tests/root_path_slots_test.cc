// root_path and adapter_root: the current Session's roots in per-thread storage.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <thread>

#include "host_bridge/session_slots.h"
#include "host_bridge/tests/slot_fixture.h"

namespace {

using RootPathTest = SessionSlotTest;

// The indexes run from 0 to 9. The last is the adapter root, so adapter_root shares this thread's
// storage for index 9.
TEST_F(RootPathTest, EachIndexAnswersItsRoot) {
  auto session = prepare();
  for (unsigned i = 0; i < 10; ++i) {
    const char *root = ov_renpy_android_root_path(i);
    ASSERT_NE(root, nullptr) << i;
    EXPECT_EQ(std::string(root), session->roots[i]) << i;
  }
  ASSERT_NE(ov_renpy_android_adapter_root(), nullptr);
  EXPECT_EQ(std::string(ov_renpy_android_adapter_root()), dir_.path() + "/adapter");
}

// 10 is the first index past the end; UINT_MAX would turn into -1 if the bound were checked on a
// signed value.
TEST_F(RootPathTest, IndexBeyondTheRootsIsNull) {
  prepare();
  EXPECT_EQ(ov_renpy_android_root_path(10), nullptr);
  EXPECT_EQ(ov_renpy_android_root_path(UINT_MAX), nullptr);
}

TEST_F(RootPathTest, StorageIsPerThreadAndPerIndex) {
  prepare();
  // first is kept across the later calls to show which of them may touch its storage: neither
  // index 1 nor another thread does.
  const char *first = ov_renpy_android_root_path(0);
  EXPECT_EQ(ov_renpy_android_root_path(0), first) << "the same thread and index reuse their storage";
  const char *saves = ov_renpy_android_root_path(1);
  EXPECT_NE(saves, first);
  EXPECT_EQ(std::string(first), dir_.path() + "/game") << "another index leaves index 0 alone";

  const char *other = nullptr;
  std::thread([&] {
    other = ov_renpy_android_root_path(0);
    // The content is checked inside the thread because its storage ends with it; after the join
    // only the pointer value is compared.
    EXPECT_EQ(std::string(other), dir_.path() + "/game");
  }).join();
  EXPECT_NE(other, first) << "each thread has its own copy";
  EXPECT_EQ(std::string(first), dir_.path() + "/game") << "another thread's exit frees only its own";
}

// The same null answers hold before a Session exists and after it finished, so callers must check
// the result each time.
TEST_F(RootPathTest, NullWithoutASessionAndAfterItEnded) {
  EXPECT_EQ(ov_renpy_android_root_path(0), nullptr);
  EXPECT_EQ(ov_renpy_android_adapter_root(), nullptr);
  auto session = prepare();
  ov_renpy_bridge_testing_finish_session(session);
  EXPECT_EQ(ov_renpy_android_root_path(0), nullptr);
  EXPECT_EQ(ov_renpy_android_adapter_root(), nullptr);
}

}  // namespace
