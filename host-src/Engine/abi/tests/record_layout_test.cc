// The record layouts are pinned by static_asserts in the headers; these tests cover what a
// compile-time check cannot: the headers compile as C too, magics read in reverse in memory,
// and the shared table check reports failures in reader order.
#include <gtest/gtest.h>

#include <cstring>

#include "ov_renpy/runtime_records.h"
#include "ov_renpy/versioned_table.h"

// Declared by hand with C linkage so the name matches the function compiled as C.
extern "C" size_t ov_layout_c_sizes(size_t *out, size_t capacity);

TEST(RecordLayout, CAndCxxAgreeOnEverySize) {
  size_t c_sizes[8] = {};
  // The C side returns its full record count whatever the capacity, so a record added there alone
  // stops the test here before the sizes are compared. The eighth slot is spare room.
  ASSERT_EQ(ov_layout_c_sizes(c_sizes, 8), 7u);
  const size_t cxx_sizes[] = {sizeof(OVRenPyRuntimeCreateParamsV1), sizeof(OVRenPyRuntimeHostCallbacksV1),
                              sizeof(OVRenPyInputEventV1),          sizeof(OVRenPyExtendedInputEventV1),
                              sizeof(OVRenPyLifecycleDetailsV1),    sizeof(OVRenPyHostGeometryV1),
                              sizeof(OVRenPyInteractionStateV1)};
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(c_sizes[i], cxx_sizes[i]) << "record " << i;
}

TEST(RecordLayout, MagicBytesReadInReverse) {
  // The first letter goes in the highest byte. On a little-endian machine the lowest byte is
  // stored first, so memory holds B, A, V, O.
  const uint32_t magic = OV_FOURCC('O', 'V', 'A', 'B');
  char bytes[4];
  std::memcpy(bytes, &magic, 4);
  EXPECT_EQ(std::string(bytes, 4), "BAVO");
  // The high half is the major version and the low half the minor: 0x0001 is 1 and 0x0012 is 18.
  EXPECT_EQ(OV_RENPY_RUNTIME_ABI_VERSION, 0x00010012u);
  EXPECT_EQ(OV_VERSION_MAJOR(OV_RENPY_RUNTIME_ABI_VERSION), 1u);
  EXPECT_EQ(OV_VERSION_MINOR(OV_RENPY_RUNTIME_ABI_VERSION), 18u);
}

TEST(VersionedTable, ChecksInReaderOrder) {
  // Only 16 bytes long although rows claim up to 4096, so the check has to work from the header
  // alone.
  struct Table {
    uint32_t magic, version;
    uint64_t size;
  };
  // Rows with several wrong fields show the order: magic, then version, then size. The version
  // must match exactly, so a lower minor fails too, while a larger size is fine. A size of 2^32 +
  // 10 is too small because only its low word, 10, is compared with 144.
  const uint32_t kMagic = OV_FOURCC('O', 'V', 'R', 'A');
  struct Case {
    const char *name;
    Table table;
    OVTableCheck expected;
  } cases[] = {
      {"exact", {kMagic, 0x00010003, 144}, OV_TABLE_OK},
      {"larger accepted", {kMagic, 0x00010003, 4096}, OV_TABLE_OK},
      {"one byte short", {kMagic, 0x00010003, 143}, OV_TABLE_TOO_SMALL},
      {"other minor", {kMagic, 0x00010002, 144}, OV_TABLE_BAD_VERSION},
      {"other major", {kMagic, 0x00020003, 144}, OV_TABLE_BAD_VERSION},
      {"magic in memory order", {OV_FOURCC('A', 'R', 'V', 'O'), 0x00010003, 144}, OV_TABLE_BAD_MAGIC},
      {"magic before version", {0, 0, 0}, OV_TABLE_BAD_MAGIC},
      {"version before size", {kMagic, 0, 0}, OV_TABLE_BAD_VERSION},
      {"u64 size checked by its low word", {kMagic, 0x00010003, (uint64_t{1} << 32) | 10}, OV_TABLE_TOO_SMALL},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ov_table_check(&c.table, kMagic, 0x00010003, 144), c.expected) << c.name;
  // A null table has its own result, apart from a bad magic, and is found before a field is read.
  EXPECT_EQ(ov_table_check(nullptr, kMagic, 0x00010003, 144), OV_TABLE_NULL);
}

TEST(VersionedTable, FillThenCheckRoundTrips) {
  unsigned char table[48];
  // The non-zero fill makes a write beyond the header visible at byte 12, the first byte after
  // magic, version and a 32-bit size.
  std::memset(table, 0xAA, sizeof table);
  ov_table_fill_header(table, OV_FOURCC('O', 'V', 'A', 'B'), 0x00010001, 48);
  EXPECT_EQ(ov_table_check(table, OV_FOURCC('O', 'V', 'A', 'B'), 0x00010001, 48), OV_TABLE_OK);
  EXPECT_EQ(table[12], 0xAA) << "the header helper writes only its 12 bytes";
}
