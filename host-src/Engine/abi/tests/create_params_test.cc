/*
 * Checks how a host's start-up record and callback record are judged before a runtime is made from
 * them. Each row of the acceptance table spoils one valid record in its own way and compares the
 * status: 0 for accepted, 1 for a bad record, 2 for a bad version. The callback tests then walk
 * the declared size across field borders, since a host may pass a shorter record than the one
 * compiled here.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "runtime_abi_rules.h"

namespace {

// Builds the record the table accepts as it stands. The braces zero whatever is not set below,
// such as the flags, permissions, reserved words and host view, and the paths all start with a
// slash because relative ones are refused.
OVRenPyRuntimeCreateParamsV1 validParams() {
  OVRenPyRuntimeCreateParamsV1 p{};
  p.size = sizeof p;
  p.version = OV_RENPY_RUNTIME_ABI_VERSION;
  p.game_root = "/g";
  p.save_root = "/s";
  p.renpy_root = "/r";
  p.writable_container_root = "/w";
  p.cache_root = "/c";
  p.log_root = "/l";
  p.temporary_root = "/t";
  p.substrate_root = "/p";
  p.engine_library_root = "/e";
  p.features = "https,mailto";
  p.variant = "large pc";
  return p;
}

// The change is applied to a fresh valid record, so a status other than 0 can be traced to that
// row's edit.
struct Case {
  const char *name;
  std::function<void(OVRenPyRuntimeCreateParamsV1 &)> change;
  int expected;
};

// The rows also fix the order of the checks. Size 7 gives 1 because the version is not covered,
// size 8 lets the version be judged, and size 100 with version 0 gives 2, so the version comes
// before the 112-byte minimum. At exactly 112 the variant lies outside the record, which is why a
// malformed one still passes.
TEST(CreateParams, AcceptanceTable) {
  const Case cases[] = {
      {"full record", [](auto &) {}, 0},
      {"size 112 without variant", [](auto &p) { p.size = 112; p.variant = "bad  variant"; }, 0},
      {"size 111", [](auto &p) { p.size = 111; }, 1},
      {"size 7", [](auto &p) { p.size = 7; }, 1},
      {"size 8 reaches the version check", [](auto &p) { p.size = 8; p.version = 0x00010013; }, 2},
      {"version 1.0", [](auto &p) { p.version = 0x00010000; }, 2},
      {"version 1.19", [](auto &p) { p.version = 0x00010013; }, 2},
      {"version 1.1", [](auto &p) { p.version = 0x00010001; }, 0},
      {"version 2.18", [](auto &p) { p.version = 0x00020012; }, 2},
      {"version before size", [](auto &p) { p.size = 100; p.version = 0; }, 2},
      {"null game root", [](auto &p) { p.game_root = nullptr; }, 1},
      {"relative save root", [](auto &p) { p.save_root = "saves"; }, 1},
      {"empty engine library root", [](auto &p) { p.engine_library_root = ""; }, 1},
      {"relative substrate root", [](auto &p) { p.substrate_root = "./p"; }, 1},
      {"flags 511", [](auto &p) { p.configuration_flags = 511; }, 0},
      {"flags 512", [](auto &p) { p.configuration_flags = 512; }, 1},
      {"reserved0", [](auto &p) { p.reserved0 = 1; }, 1},
      {"permissions 7", [](auto &p) { p.platform_permissions = 7; }, 0},
      {"permissions 8", [](auto &p) { p.platform_permissions = 8; }, 1},
      {"reserved1", [](auto &p) { p.reserved1 = 1; }, 1},
      {"null features", [](auto &p) { p.features = nullptr; }, 0},
      {"unsorted features", [](auto &p) { p.features = "b,a"; }, 1},
      {"null variant", [](auto &p) { p.variant = nullptr; }, 0},
      {"bad variant at full size", [](auto &p) { p.variant = " large"; }, 1},
      {"host view not checked", [](auto &p) { p.host_view = nullptr; }, 0},
  };
  for (const Case &c : cases) {
    OVRenPyRuntimeCreateParamsV1 p = validParams();
    c.change(p);
    EXPECT_EQ(ov_renpy_create_params_status(&p), c.expected) << c.name;
  }
  EXPECT_EQ(ov_renpy_create_params_status(nullptr), 1);
}

TEST(CreateParams, FlagSixtyFourClearsSessionBits) {
  // Bit 0x40 clears the bits of 0x8B: 0x4F becomes 0x44. Without 0x40 the value is kept, so 0x0F
  // and 0x80 come back unchanged.
  const struct {
    uint32_t given, stored;
  } cases[] = {{0x40 | 0x0F, 0x44}, {0x1FF, 0x1FF & ~0x8Bu}, {0x0F, 0x0F}, {0x40, 0x40}, {0x80, 0x80}};
  for (const auto &c : cases)
    EXPECT_EQ(ov_renpy_normalise_configuration_flags(c.given), c.stored) << std::hex << c.given;
}

TEST(CreateParams, HostCallbacksNeedThirtyTwoBytes) {
  OVRenPyRuntimeHostCallbacksV1 cb{};
  // A host may pass no callbacks at all; a record that is given must reach 32 bytes, though its
  // pointers may be null.
  EXPECT_TRUE(ov_renpy_host_callbacks_acceptable(nullptr));
  cb.size = 31;
  EXPECT_FALSE(ov_renpy_host_callbacks_acceptable(&cb));
  cb.size = 32;
  EXPECT_TRUE(ov_renpy_host_callbacks_acceptable(&cb));
}

// These stubs are not called here; they supply distinct non-null addresses of the right types to
// compare after the copy.
void onState(void *, uint32_t, uint32_t) {}
void onLog(void *, uint32_t, const char *) {}
void onInteraction(void *, uint32_t, uint64_t, uint64_t) {}
void onStartup(void *, uint32_t, uint64_t, uint64_t, uint32_t, uint64_t) {}
void onGameProgress(void *, uint32_t, uint64_t, uint64_t, uint64_t) {}

// A size that ends inside a callback must not let half a pointer through: every size from 32 to
// past the record, and which callbacks the copy holds whole.
TEST(CreateParams, HostCallbacksCopyTakesWholeFieldsOnly) {
  OVRenPyRuntimeHostCallbacksV1 given{};
  int user = 0;
  given.user = &user;
  given.state_changed = onState;
  given.log = onLog;
  given.interaction = onInteraction;
  given.startup_progress = onStartup;
  given.game_progress = onGameProgress;
  // Crosses the borders at 40, 48 and 56. At 47, for instance, interaction is copied,
  // startup_progress is null and the stored size stays 47, while 64 is stored as 56.
  for (uint32_t size = 32; size <= 64; ++size) {
    SCOPED_TRACE("size " + std::to_string(size));
    given.size = size;
    OVRenPyRuntimeHostCallbacksV1 copy;
    // The fill makes a field that the copy leaves untouched show up as a garbage pointer instead
    // of passing for null.
    std::memset(&copy, 0xA5, sizeof copy);
    ov_renpy_host_callbacks_copy(&given, &copy);
    EXPECT_EQ(copy.size, size < 56 ? size : 56u);
    EXPECT_EQ(copy.user, &user);
    EXPECT_EQ(copy.state_changed, onState);
    EXPECT_EQ(copy.log, onLog);
    EXPECT_EQ(copy.interaction, size >= 40 ? onInteraction : nullptr);
    EXPECT_EQ(copy.startup_progress, size >= 48 ? onStartup : nullptr);
    EXPECT_EQ(copy.game_progress, size >= 56 ? onGameProgress : nullptr);
  }
  OVRenPyRuntimeHostCallbacksV1 none;
  std::memset(&none, 0xA5, sizeof none);
  // A null source must still clear the destination, so later code can test the pointers without
  // knowing whether callbacks were given.
  ov_renpy_host_callbacks_copy(nullptr, &none);
  EXPECT_EQ(none.log, nullptr);
  EXPECT_EQ(none.user, nullptr);
}

}  // namespace
