// The viewport report: the rectangle check, the flip to a top-left origin and the per-thread
// filter of unchanged reports.
#include <climits>
#include <cstdint>
#include <string>
#include <thread>

#include "platform_services/platform_services.h"
#include "platform_services_fixture.h"

namespace services = ov::jvm::services;

namespace {

// A surface size, a rectangle given as x, y, width and height from the bottom left, and the line
// Java should log.
struct ViewportCase {
  const char *name;
  int width;
  int height;
  int32_t rect[4];
  const char *sent;  // null: nothing reaches Java
};

std::ostream &operator<<(std::ostream &out, const ViewportCase &c) {
  return out << c.name;
}

// The y sent is height - y - rectangle height: the letterbox gives 1920 - 100 - 1700 = 120, and
// the top right corner gives 50 - 40 - 10 = 0. Touching an edge is allowed, passing it by one is
// not. In the two rows near the integer maximum, adding position and size in 32 bits would
// overflow, so a check that wrapped to a negative sum would wrongly accept them.
const ViewportCase kViewportCases[] = {
    {"WholeSurface", 1080, 1920, {0, 0, 1080, 1920}, "reportViewport(1080, 1920, 0, 0, 1080, 1920)"},
    {"LetterboxedFlipsY", 1080, 1920, {0, 100, 1080, 1700}, "reportViewport(1080, 1920, 0, 120, 1080, 1700)"},
    {"PillarboxedKeepsX", 1920, 1080, {240, 0, 1440, 1080}, "reportViewport(1920, 1080, 240, 0, 1440, 1080)"},
    {"TouchingTheTopRight", 100, 50, {90, 40, 10, 10}, "reportViewport(100, 50, 90, 0, 10, 10)"},
    {"ZeroWidthRectangle", 1080, 1920, {0, 0, 0, 1920}, nullptr},
    {"ZeroHeightRectangle", 1080, 1920, {0, 0, 1080, 0}, nullptr},
    {"NegativeX", 1080, 1920, {-1, 0, 1080, 1920}, nullptr},
    {"NegativeY", 1080, 1920, {0, -1, 1080, 1920}, nullptr},
    {"PastTheRightEdge", 1080, 1920, {1, 0, 1080, 1920}, nullptr},
    {"PastTheTopEdge", 1080, 1920, {0, 1, 1080, 1920}, nullptr},
    {"XNearIntMax", 1080, 1920, {INT32_MAX, 0, 1, 1920}, nullptr},
    {"HeightNearIntMax", 1080, 1920, {0, 10, 1080, INT32_MAX}, nullptr},
    {"ZeroWidthSurface", 0, 1920, {0, 0, 1, 1920}, nullptr},
    {"NegativeHeightSurface", 1080, -1920, {0, 0, 1080, 1}, nullptr},
};

class PlatformUpcallViewport : public PlatformUpcallTest,
                               public ::testing::WithParamInterface<ViewportCase> {};

TEST_P(PlatformUpcallViewport, SendsTheFlippedRectangleOrNothing) {
  const ViewportCase &c = GetParam();
  ov_renpy_android_report_viewport(c.width, c.height, c.rect);
  // A null expectation means that the report was refused, which the empty log shows since the
  // function returns nothing.
  if (c.sent == nullptr) {
    EXPECT_TRUE(calls().empty());
  } else {
    EXPECT_EQ(calls(), std::vector<std::string>{c.sent});
  }
}

INSTANTIATE_TEST_SUITE_P(Rectangles, PlatformUpcallViewport, ::testing::ValuesIn(kViewportCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Two valid rectangles for one surface size, so that in the filter tests only the rectangle
// changes.
constexpr int32_t kFull[4] = {0, 0, 1080, 1920};
constexpr int32_t kLetterbox[4] = {0, 100, 1080, 1700};
const std::string kFullSent = "reportViewport(1080, 1920, 0, 0, 1080, 1920)";
// The y is 120, not 100, because the rectangle is flipped before it is sent.
const std::string kLetterboxSent = "reportViewport(1080, 1920, 0, 120, 1080, 1700)";

TEST_F(PlatformUpcallTest, ViewportNullRectangleSendsNothing) {
  ov_renpy_android_report_viewport(1080, 1920, nullptr);
  EXPECT_TRUE(calls().empty());
}

// The filter remembers only the last report. The second full rectangle is dropped, but the one
// after the letterbox is sent again because it differs from its predecessor.
TEST_F(PlatformUpcallTest, ViewportUnchangedReportIsSentOnce) {
  ov_renpy_android_report_viewport(1080, 1920, kFull);
  ov_renpy_android_report_viewport(1080, 1920, kFull);
  ov_renpy_android_report_viewport(1080, 1920, kLetterbox);
  ov_renpy_android_report_viewport(1080, 1920, kFull);
  EXPECT_EQ(calls(), (std::vector<std::string>{kFullSent, kLetterboxSent, kFullSent}));
}

TEST_F(PlatformUpcallTest, ViewportRefusedReportKeepsTheLastOne) {
  // A width of 2000 goes past the 1080 surface, so this report is refused.
  const int32_t outside[4] = {0, 0, 2000, 1920};
  ov_renpy_android_report_viewport(1080, 1920, kFull);
  ov_renpy_android_report_viewport(1080, 1920, outside);
  // Dropped as unchanged: had the refused rectangle replaced the remembered one, the log would
  // hold a second entry.
  ov_renpy_android_report_viewport(1080, 1920, kFull);
  EXPECT_EQ(calls(), std::vector<std::string>{kFullSent});
}

// Four identical reports give two entries, one for each thread. The other thread's second report
// is filtered by its own memory, and the last one here by the memory of this thread.
TEST_F(PlatformUpcallTest, ViewportFilterIsPerThread) {
  ov_renpy_android_report_viewport(1080, 1920, kFull);
  std::thread other([] {
    ov_renpy_android_report_viewport(1080, 1920, kFull);
    ov_renpy_android_report_viewport(1080, 1920, kFull);
  });
  // Joining before the last report fixes the order and ensures the log is complete when read.
  other.join();
  ov_renpy_android_report_viewport(1080, 1920, kFull);
  EXPECT_EQ(calls(), (std::vector<std::string>{kFullSent, kFullSent}));
}

// A report Java threw on counts as sent: it is not retried every frame.
TEST_F(PlatformUpcallTest, ViewportReportThatThrewIsNotRepeated) {
  services::throwOn("reportViewport", "thrown by the test");
  ov_renpy_android_report_viewport(1080, 1920, kFull);
  EXPECT_FALSE(env_->ExceptionCheck());
  ov_renpy_android_report_viewport(1080, 1920, kFull);
  // The single entry is the call that threw; the second report was filtered and never reached
  // Java.
  EXPECT_EQ(calls(), std::vector<std::string>{kFullSent});
}

}  // namespace
