// The computed first geometry, and which media host a set's requirement tokens choose.
#include <gtest/gtest.h>

#include <vector>

#include "testing/bridge_test_support.h"
#include "testing/engine_main_testing.h"

namespace {

// Runs two tables of cases through the bridge's test entry points, each row named so that a
// failure shows which case broke. The first table turns a pixel size and a density into logical
// geometry. The second fills a module set with requirement tokens alone and expects the number of
// the media host they select.
struct GeometryCase {
  const char *name;
  int width, height;
  double dpi;
  float scale, logicalWidth, logicalHeight;
  uint32_t orientation;
};
void PrintTo(const GeometryCase &row, std::ostream *out) { *out << row.name; }

class GeometryForPixels : public testing::TestWithParam<GeometryCase> {};

TEST_P(GeometryForPixels, ScalesByDensityAndNamesTheOrientation) {
  const GeometryCase &row = GetParam();
  // The scale is dpi / 160 but at least 1: 420 gives 2.625, and 1080 / 2.625 = 411.43, while 120
  // would give 0.75 and is held at 1.
  const OVRenPyHostGeometryV1 g = ov_renpy_bridge_testing_geometry_for_pixels(row.width, row.height, row.dpi);
  EXPECT_EQ(g.size, 40u);
  EXPECT_FLOAT_EQ(g.scale, row.scale);
  // The table's logical sizes are rounded to two decimals, hence the tolerance.
  EXPECT_NEAR(g.width, row.logicalWidth, 0.01);
  EXPECT_NEAR(g.height, row.logicalHeight, 0.01);
  for (float inset : g.insets) EXPECT_EQ(inset, 0.0f);
  EXPECT_EQ(g.orientation, row.orientation);
  EXPECT_EQ(g.reserved, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GeometryForPixels,
    testing::Values(GeometryCase{"Portrait420Dpi", 1080, 2400, 420.0, 2.625f, 411.43f, 914.29f, 1u},
                    GeometryCase{"LowDensityKeepsScaleOne", 1080, 2400, 120.0, 1.0f, 1080.0f, 2400.0f, 1u},
                    GeometryCase{"Fallback160Dpi", 1280, 720, 160.0, 1.0f, 1280.0f, 720.0f, 4u},
                    GeometryCase{"SquareIsLandscape", 800, 800, 320.0, 2.0f, 400.0f, 400.0f, 4u}));

struct HostCase {
  const char *name;
  std::vector<const char *> tokens;
  int host;  // 0 SDL 2, 1 SDL 1.2, 3 SDL 3
};
void PrintTo(const HostCase &row, std::ostream *out) { *out << row.name; }

class MediaHostFor : public testing::TestWithParam<HostCase> {};

// Tokens are matched whole and in list order, and null entries are passed over. An SDL 2 token
// does not end the search: in Sdl1BeforeSdl3 it comes first, yet the SDL 1.2 token after it gives
// 1. With no SDL 1.2 or SDL 3 token the host is 0.
TEST_P(MediaHostFor, TheFirstHostTokenDecides) {
  OVRenPyNativeModuleSetV1 set{};
  set.requirements = GetParam().tokens.data();
  set.requirement_count = GetParam().tokens.size();
  EXPECT_EQ(ov_renpy_bridge_testing_media_host_for(set), GetParam().host);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MediaHostFor,
    testing::Values(HostCase{"NoTokens", {}, 0}, HostCase{"Sdl2", {"live2d-cubism-5", "media-backend-sdl2"}, 0},
                    HostCase{"Sdl1", {"media-backend-sdl1"}, 1}, HostCase{"Sdl3", {"media-backend-sdl3"}, 3},
                    HostCase{"Sdl1BeforeSdl3", {"media-backend-sdl2", "media-backend-sdl1", "media-backend-sdl3"}, 1},
                    HostCase{"Sdl3BeforeSdl1", {"media-backend-sdl3", "media-backend-sdl1"}, 3},
                    HostCase{"NullTokenSkipped", {nullptr, "media-backend-sdl3"}, 3},
                    HostCase{"PrefixIsNoMatch", {"media-backend-sdl3x", "media-backend-sdl1"}, 1}));

}  // namespace
