// The table handed to substrates and the SDL 3 host: its header, and every slot at its offset
// pointing at the exported function of the same name.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "ov_jvm/jvm_harness.h"
#include "testing/bridge_test_support.h"
#include "testing/bridge_testing.h"

namespace {

// offset counts bytes from the start of the table; name is the exported function's name without
// its ov_renpy_android_ prefix.
struct Slot {
  size_t offset;
  const char *name;
};

// The offsets are written out as literals so that a moved or inserted table member fails the test.
// Slots follow a 16-byte header in steps of 8, so slot i lies at 16 + 8 * i: index 2 at 32, and
// the last, index 32, at 272.
const Slot kSlots[] = {
    {16, "register_main_thread"}, {24, "is_main_thread"},     {32, "post_main_task"},
    {40, "drain_main_tasks"},     {48, "post_worker_task"},   {56, "is_worker_thread"},
    {64, "monotonic_seconds"},    {72, "open_url"},           {80, "speak"},
    {88, "stop_speech"},          {96, "preferred_locale"},   {104, "device_idiom"},
    {112, "update_cursor"},       {120, "set_text_input"},    {128, "report_viewport"},
    {136, "activity_focused"},    {144, "activity_paused"},   {152, "is_speaking"},
    {160, "haptic"},              {168, "first_frame"},       {176, "wakelock"},
    {184, "request_exit"},        {192, "exit_requested"},    {200, "lifecycle_ack"},
    {208, "map_key"},             {216, "set_game_audio_paused"}, {224, "root_path"},
    {232, "adapter_root"},        {240, "display_dpi"},       {248, "video_create"},
    {256, "video_state"},         {264, "video_error"},       {272, "video_stop"},
};
// 33 slots of 8 bytes after the 16-byte header make 280, the size that the header must report.
static_assert(sizeof kSlots / sizeof kSlots[0] == 33, "every slot is listed");

// Copies the pointer out bytewise, because a plain byte buffer promises no alignment for a pointer
// read.
void *slotAt(const unsigned char *table, size_t offset) {
  void *slot = nullptr;
  std::memcpy(&slot, table + offset, sizeof slot);
  return slot;
}

// Pairs each successful dlopen with a dlclose, also when an ASSERT leaves the test early.
// RTLD_NOLOAD needs this too, since it still adds a reference to the library it finds.
class LibraryHandle {
 public:
  LibraryHandle(const char *path, int flags) : handle_(dlopen(path, flags)) {}
  ~LibraryHandle() {
    if (handle_ != nullptr) dlclose(handle_);
  }
  void *get() const { return handle_; }

 private:
  void *handle_;
};

TEST(HostBridgeTableTest, HeaderAndEverySlotInOrder) {
  // The 8 extra bytes behind the table are a guard area for the overrun check.
  unsigned char table[OV_RENPY_HOST_BRIDGE_SIZE + 8];
  // A nonzero fill makes bytes that were not written recognisable, in the header and slots as well
  // as in the guard.
  std::memset(table, 0xA5, sizeof table);
  ov_renpy_bridge_testing_fill_host_bridge_table(*reinterpret_cast<OVRenPyAndroidHostBridgeV1 *>(table));

  EXPECT_EQ(std::memcmp(table, "BAVO", 4), 0);
  uint32_t version = 0;
  uint64_t size = 0;
  // The version occupies bytes 4 to 7 and the size bytes 8 to 15, directly before the first slot.
  std::memcpy(&version, table + 4, sizeof version);
  std::memcpy(&size, table + 8, sizeof size);
  EXPECT_EQ(version, 0x00010001u);
  EXPECT_EQ(size, 280u);
  // Bytes 280 to 287 must still hold the fill; a changed one means that filling wrote past the
  // table.
  for (size_t i = OV_RENPY_HOST_BRIDGE_SIZE; i < sizeof table; ++i) EXPECT_EQ(table[i], 0xA5) << "overrun at " << i;

  // RTLD_NOLOAD yields a handle only when the library is already loaded, so the lookups below give
  // addresses in the same copy that filled the table.
  LibraryHandle bridge(bridge_test::testingLibraryPath(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(bridge.get(), nullptr);
  for (const Slot &slot : kSlots) {
    const std::string name = std::string("ov_renpy_android_") + slot.name;
    void *exported = dlsym(bridge.get(), name.c_str());
    ASSERT_NE(exported, nullptr) << name << " is not exported";
    // Comparing addresses catches two swapped slots even when their functions have the same
    // signature.
    EXPECT_EQ(slotAt(table, slot.offset), exported) << slot.name << " at offset " << slot.offset;
  }
}

// The deliverable exports what Java and the other libraries reach, and nothing of the test seam.
TEST(HostBridgeTableTest, ProductionLibraryExportsTheSlotsButNotTheTestingSeam) {
  // RTLD_LOCAL keeps these symbols from resolving references in libraries loaded later, which
  // matters because the testing library exports the same slot names.
  LibraryHandle production(ov::jvm::engineBridgePath(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(production.get(), nullptr) << dlerror();
  for (const Slot &slot : kSlots) {
    const std::string name = std::string("ov_renpy_android_") + slot.name;
    EXPECT_NE(dlsym(production.get(), name.c_str()), nullptr) << name;
  }
  for (const char *name : {"JNI_OnLoad", "Java_com_nurv_orvale_engine_renpy_NativeRenPy_prepare",
                           "Java_com_nurv_orvale_engine_renpy_NativeRenPy_prepareWithSubstrate",
                           "ov_renpy_android_run_one_main_task"}) {
    EXPECT_NE(dlsym(production.get(), name), nullptr) << name;
  }
  EXPECT_EQ(dlsym(production.get(), "ov_renpy_bridge_testing_set_waits"), nullptr);

  // The counterpart of the null check above: the same name must be found here, so a misspelt name
  // cannot make that check pass.
  LibraryHandle testing(bridge_test::testingLibraryPath(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(dlsym(testing.get(), "ov_renpy_bridge_testing_set_waits"), nullptr);
}

}  // namespace
