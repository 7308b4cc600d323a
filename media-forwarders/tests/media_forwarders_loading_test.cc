// Loading the media libraries: every stub reaches its target's own function, the targets are
// mapped once, importers of different generations stay with their own library, and a name the
// target lacks costs only its own stub. This binary links none of the targets, so the media
// libraries' own needed entries are what maps them.
#include <dlfcn.h>
#include <fribidi.h>
#include <gtest/gtest.h>
#include <link.h>
#include <stdlib.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "forwarding_probe.h"
#include "media_library_fixture.h"

namespace {

using ov_media_test::Forwarded;
using ov_media_test::MediaLibrary;
using ov_media_test::OpenOrFail;
using ov_media_test::ReadForwarded;
using ov_media_test::SlotOf;

const MediaLibrary kAv60 = {"av60_sdl2", OV_MEDIA_AV60_FILE, "OVRENPY_MEDIA_AV60_V1", OV_MEDIA_AV60_NAMES};
const MediaLibrary kAv58 = {"av58_sdl2", OV_MEDIA_AV58_FILE, "OVRENPY_MEDIA_AV58_V1", OV_MEDIA_AV58_NAMES};
const MediaLibrary kAv53 = {"av53_sdl2", OV_MEDIA_AV53_FILE, "OVRENPY_MEDIA_AV53_V1", OV_MEDIA_AV53_NAMES};
const MediaLibrary kAv53Sdl1 = {"av53_sdl1", OV_MEDIA_AV53_SDL1_FILE, "OVRENPY_MEDIA_AV53_SDL1_V1",
                                OV_MEDIA_AV53_SDL1_NAMES};
const MediaLibrary kAll[] = {kAv60, kAv58, kAv53, kAv53Sdl1};

std::string RealPath(const std::string &path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? resolved : path;
}

// The file a loaded library was mapped from.
std::string FileOf(const void *address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return "";
  return RealPath(info.dli_fname);
}

std::string FileOfLibrary(const std::string &soname) {
  void *handle = dlopen(soname.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return "";
  link_map *map = nullptr;
  dlinfo(handle, RTLD_DI_LINKMAP, &map);
  std::string file = RealPath(map->l_name);
  dlclose(handle);
  return file;
}

class EveryStub : public ::testing::TestWithParam<MediaLibrary> {};

// Stub k reads slot k, and slot k holds what the target itself answers for the name: its own
// function, not another library's and not a stub.
TEST_P(EveryStub, JumpsToTheTargetsOwnFunction) {
  const MediaLibrary &media = GetParam();
  void *library = OpenOrFail(media.file);
  ASSERT_NE(library, nullptr);
  std::vector<Forwarded> rows = ReadForwarded(media.names);
  ASSERT_FALSE(rows.empty());
  std::map<std::string, void *> targets;
  for (const Forwarded &row : rows) {
    SCOPED_TRACE(row.stub);
    void *&target = targets[row.library];
    if (target == nullptr) target = dlopen(row.library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(target, nullptr) << row.library << " is not mapped";
    void *stub = dlvsym(library, row.stub.c_str(), media.node);
    ASSERT_NE(stub, nullptr);
    void *const *slot = SlotOf(stub);
    ASSERT_NE(slot, nullptr) << "not a forwarding stub";
    void *own = dlsym(target, row.name.c_str());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(*slot, own);
    EXPECT_EQ(FileOf(*slot), FileOfLibrary(row.library));
  }
}

INSTANTIATE_TEST_SUITE_P(MediaLibraries, EveryStub, ::testing::ValuesIn(kAll),
                         [](const auto &info) { return std::string(info.param.label); });

// The names the engine catalogs of generation av60 import from the forwarders.
TEST(MediaForwarders, Av60ForwardsEveryNameTheCatalogsImport) {
  static const char *const kImported[] = {
      "av_calloc", "av_dict_free", "av_dict_set", "av_fmt_ctx_get_duration_estimation_method",
      "av_frame_alloc", "av_frame_free", "av_free", "av_freep", "av_get_default_channel_layout",
      "av_gettime", "av_init_packet", "av_log_set_level", "av_malloc", "av_packet_alloc",
      "av_packet_free", "av_packet_move_ref", "av_packet_ref", "av_packet_unref", "av_read_frame",
      "av_seek_frame", "av_strdup", "avcodec_alloc_context3", "avcodec_find_decoder",
      "avcodec_free_context", "avcodec_open2", "avcodec_parameters_to_context",
      "avcodec_receive_frame", "avcodec_send_packet", "avformat_alloc_context",
      "avformat_close_input", "avformat_find_stream_info", "avformat_free_context",
      "avformat_open_input", "avio_alloc_context", "fribidi_log2vis", "swr_alloc",
      "swr_alloc_set_opts", "swr_convert_frame", "swr_free", "swr_set_matrix", "sws_freeContext",
      "sws_getCachedContext", "sws_getCoefficients", "sws_getContext", "sws_scale",
      "sws_setColorspaceDetails"};
  void *library = OpenOrFail(kAv60.file);
  ASSERT_NE(library, nullptr);
  for (const char *name : kImported) {
    void *stub = dlvsym(library, name, kAv60.node);
    ASSERT_NE(stub, nullptr) << name;
    EXPECT_NE(*SlotOf(stub), nullptr) << name;
  }
}

// Link maps and offset-0 mappings of a file: one of each per loaded copy.
struct Copies {
  int link_maps = 0;
  int mappings = 0;
};

Copies CountCopies(const std::string &file) {
  Copies copies;
  std::pair<const std::string *, Copies *> state(&file, &copies);
  dl_iterate_phdr(
      [](dl_phdr_info *info, size_t, void *data) {
        auto *state = static_cast<std::pair<const std::string *, Copies *> *>(data);
        if (info->dlpi_name && info->dlpi_name[0] && RealPath(info->dlpi_name) == *state->first)
          ++state->second->link_maps;
        return 0;
      },
      &state);
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range, perms, offset, device, inode, path;
    fields >> range >> perms >> offset >> device >> inode >> path;
    if (!path.empty() && std::stoull(offset, nullptr, 16) == 0 && RealPath(path) == file) ++copies.mappings;
  }
  return copies;
}

class OneCopy : public ::testing::TestWithParam<bool> {};

// Whether the targets were there first (opened by their names, as a module set that uses the
// shared FFmpeg directly would) or come in as the media libraries' needed libraries, all four
// media libraries together map each target once.
TEST_P(OneCopy, OfEachTargetIsMapped) {
  std::set<std::string> targets;
  for (const MediaLibrary &media : kAll)
    for (const Forwarded &row : ReadForwarded(media.names)) targets.insert(row.library);
  if (GetParam()) {
    for (const std::string &target : targets) ASSERT_NE(OpenOrFail(target.c_str()), nullptr);
  }
  for (const MediaLibrary &media : kAll) ASSERT_NE(OpenOrFail(media.file), nullptr);
  for (const std::string &target : targets) {
    SCOPED_TRACE(target);
    std::string file = FileOfLibrary(target);
    ASSERT_FALSE(file.empty());
    Copies copies = CountCopies(file);
    EXPECT_EQ(copies.link_maps, 1);
    EXPECT_EQ(copies.mappings, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(MediaForwarders, OneCopy, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "TargetsLoadedFirst" : "TargetsNeeded"; });

struct Importer {
  const char *label;
  const char *file;
  const char *media;
};

const Importer kImporters[] = {
    {"av60", OV_FRIBIDI_IMPORTER_AV60, OV_MEDIA_AV60_FILE},
    {"av58", OV_FRIBIDI_IMPORTER_AV58, OV_MEDIA_AV58_FILE},
    {"av53", OV_FRIBIDI_IMPORTER_AV53, OV_MEDIA_AV53_FILE},
    {"av53_sdl1", OV_FRIBIDI_IMPORTER_AV53_SDL1, OV_MEDIA_AV53_SDL1_FILE},
};

struct SideBySideCase {
  const char *label;
  bool newest_last;
  int flags;
};

void PrintTo(const SideBySideCase &c, std::ostream *os) { *os << c.label; }

class SideBySide : public ::testing::TestWithParam<SideBySideCase> {};

// Catalogs of every generation loaded into one process, first to last or last to first: each
// binds its versioned FriBidi import to its own media library's stub, and a call through it gives
// what FriBidi itself gives. Loaded into the global scope (the bridge opens catalogs locally), an
// importer loaded later may also bind straight to the unversioned FriBidi the earlier ones
// brought in, the very function its stub would reach, but never to another generation's stub.
TEST_P(SideBySide, GenerationsStayWithTheirOwnLibrary) {
  const SideBySideCase &c = GetParam();
  std::vector<Importer> order(std::begin(kImporters), std::end(kImporters));
  if (c.newest_last) std::reverse(order.begin(), order.end());
  const FriBidiChar text[] = {'a', 'b', ' ', 0x05D0, 0x05D1, 0x05D2, ' ', '1', '2'};
  const int length = sizeof text / sizeof text[0];
  for (const Importer &importer : order) ASSERT_NE(OpenOrFail(importer.file, RTLD_NOW | c.flags), nullptr);

  void *fribidi = dlopen("libfribidi.so.0", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(fribidi, nullptr);
  auto log2vis = reinterpret_cast<decltype(&fribidi_log2vis)>(dlsym(fribidi, "fribidi_log2vis"));
  FriBidiChar expected[length];
  FriBidiParType direction = FRIBIDI_PAR_ON;
  ASSERT_NE(log2vis(text, length, &direction, expected, nullptr, nullptr, nullptr), 0);

  for (const Importer &importer : kImporters) {
    SCOPED_TRACE(importer.label);
    void *handle = dlopen(importer.file, RTLD_NOW | RTLD_NOLOAD);
    auto address = reinterpret_cast<void *(*)()>(dlsym(handle, "fribidi_importer_log2vis_address"));
    auto call = reinterpret_cast<int (*)(const FriBidiChar *, int, FriBidiChar *)>(
        dlsym(handle, "fribidi_importer_log2vis"));
    ASSERT_TRUE(address && call);
    if (c.flags == RTLD_GLOBAL && address() == reinterpret_cast<void *>(log2vis)) {
      EXPECT_NE(importer.file, order.front().file) << "the first importer has no earlier FriBidi to bind to";
    } else {
      EXPECT_EQ(FileOf(address()), RealPath(importer.media));
    }
    FriBidiChar visual[length] = {};
    ASSERT_EQ(call(text, length, visual), 1);
    EXPECT_TRUE(std::equal(visual, visual + length, expected));
  }
}

const SideBySideCase kSideBySide[] = {
    {"LocalNewestFirst", false, RTLD_LOCAL},
    {"LocalNewestLast", true, RTLD_LOCAL},
    {"GlobalNewestFirst", false, RTLD_GLOBAL},
    {"GlobalNewestLast", true, RTLD_GLOBAL},
};

INSTANTIATE_TEST_SUITE_P(MediaForwarders, SideBySide, ::testing::ValuesIn(kSideBySide),
                         [](const auto &info) { return std::string(info.param.label); });

// An importer's initialiser may already call through the stubs: the resolver runs first.
TEST(MediaForwarders, StubsWorkInAnImportersInitialiser) {
  void *importer = OpenOrFail(OV_PROBE_IMPORTER);
  ASSERT_NE(importer, nullptr);
  auto value = reinterpret_cast<long (*)()>(dlsym(importer, "probe_importer_value_at_load"));
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value(), 385);  // the sum of k * k for k from 1 to 10
}

// The probe media library lists probe_absent, which its target does not export.
TEST(MediaForwarders, ANameTheTargetLacksLeavesOnlyItsSlotEmpty) {
  void *library = OpenOrFail(OV_PROBE_MEDIA_FILE);
  ASSERT_NE(library, nullptr);
  for (const Forwarded &row : ReadForwarded(OV_PROBE_MEDIA_NAMES)) {
    void *stub = dlvsym(library, row.stub.c_str(), "OV_PROBE_MEDIA_V1");
    ASSERT_NE(stub, nullptr) << row.stub;
    EXPECT_EQ(*SlotOf(stub) == nullptr, row.name == "probe_absent") << row.stub;
  }
  auto many = ov_media_test::Stub<decltype(&probe_many_integers)>(library, "probe_many_integers", "OV_PROBE_MEDIA_V1");
  EXPECT_EQ(many(1, 1, 1, 1, 1, 1, 1, 1, 1, 1), 55);
}

TEST(MediaForwardersDeathTest, CallingANameTheTargetLacksAbortsNamingIt) {
  void *library = OpenOrFail(OV_PROBE_MEDIA_FILE);
  ASSERT_NE(library, nullptr);
  auto absent = ov_media_test::Stub<long (*)(long)>(library, "probe_absent", "OV_PROBE_MEDIA_V1");
  ASSERT_NE(absent, nullptr);
  EXPECT_DEATH(absent(1),
               "media forwarder: probe_absent was called but is not exported by libov_forwarding_probe.so");
}

}  // namespace
