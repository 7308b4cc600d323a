// The Android log stand-in: what the capture holds, what stderr shows, and logging from threads.
#include <android/log.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ov_platform/log_capture.h"

namespace {

// Clearing before each test lets the tests expect sequence numbers from 0 and exact line counts.
// Echo starts off, so a test that wants stderr output switches it on itself.
class LogCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ov_platform_log_set_stderr_echo(0);
    ov_platform_log_clear();
  }
};

struct WriteCase {
  const char *name;
  int priority;
  const char *tag;
  const char *text;
  const char *expected_tag;
  const char *expected_text;
};

TEST_F(LogCaptureTest, WriteKeepsPriorityTagAndTextAsGiven) {
  const WriteCase cases[] = {
      {"info", ANDROID_LOG_INFO, "OVRenPy", "SDL_main entered", "OVRenPy", "SDL_main entered"},
      {"error", ANDROID_LOG_ERROR, "RenPySDL1", "EGL setup failed (0x3003)", "RenPySDL1", "EGL setup failed (0x3003)"},
      {"multi-line kept whole", ANDROID_LOG_WARN, "OVRenPy", "a\nb", "OVRenPy", "a\nb"},
      {"null tag", ANDROID_LOG_DEBUG, nullptr, "x", "", "x"},
      {"null text", ANDROID_LOG_VERBOSE, "t", nullptr, "t", ""},
      {"percent not formatted", ANDROID_LOG_FATAL, "t", "100%s", "t", "100%s"},
  };
  for (const WriteCase &c : cases) {
    EXPECT_EQ(__android_log_write(c.priority, c.tag, c.text), 1) << c.name;
  }
  std::vector<ov_platform::LogLine> lines = ov_platform::CapturedLogs();
  // Stops the test on a wrong count, because the loop below uses the line index to pick the
  // matching case.
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(lines[i].sequence, i);
    EXPECT_EQ(lines[i].priority, cases[i].priority);
    EXPECT_EQ(lines[i].tag, cases[i].expected_tag);
    EXPECT_EQ(lines[i].text, cases[i].expected_text);
  }
}

TEST_F(LogCaptureTest, PrintFormatsAndCutsLikeTheDevice) {
  __android_log_print(ANDROID_LOG_INFO, "OVRenPy", "Loaded Ren'Py substrate %s (%s, Python %s)", "cp312",
                      "libvn_substrate_cp312.so", "3.12.1");
  // With the 9 characters of "FAILURE: " the formatted text has 3009, so the cut is exercised only
  // while OV_PLATFORM_LOG_FORMAT_MAX - 1 is below that.
  std::string long_text(3000, 'x');
  __android_log_print(ANDROID_LOG_ERROR, "OVRenPy", "FAILURE: %s", long_text.c_str());

  std::vector<ov_platform::LogLine> lines = ov_platform::CapturedLogs();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "Loaded Ren'Py substrate cp312 (libvn_substrate_cp312.so, Python 3.12.1)");
  EXPECT_EQ(lines[1].priority, ANDROID_LOG_ERROR);
  EXPECT_EQ(lines[1].text, ("FAILURE: " + long_text).substr(0, OV_PLATFORM_LOG_FORMAT_MAX - 1));
}

// Runs body with fd 2 redirected to a temporary file and answers what was written to it.
template <typename Body>
std::string CaptureStderr(Body body) {
  // mkstemp replaces the X's in place, so this must be a writable array; unlink later needs the
  // resulting name.
  char path[] = "/tmp/ov_log_stderr_XXXXXX";
  int file = mkstemp(path);
  EXPECT_GE(file, 0);
  // Keeps the original stderr open, since the dup2 that follows closes descriptor 2 before reusing
  // it.
  int saved = dup(STDERR_FILENO);
  dup2(file, STDERR_FILENO);
  body();
  // Restored before anything is read back, so that later test output reaches the real stderr.
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::string written;
  char chunk[256];
  // Descriptor 2 shared its file offset with file while redirected, so the offset now stands after
  // the written text and must go back to the start.
  lseek(file, 0, SEEK_SET);
  for (ssize_t n; (n = read(file, chunk, sizeof chunk)) > 0;) written.append(chunk, static_cast<size_t>(n));
  close(file);
  unlink(path);
  return written;
}

TEST_F(LogCaptureTest, StderrShowsLogcatLinesOnlyWhileEchoIsOn) {
  std::string shown = CaptureStderr([] {
    ov_platform_log_set_stderr_echo(1);
    __android_log_write(ANDROID_LOG_INFO, "OVRenPy", "hello");
    __android_log_write(ANDROID_LOG_ERROR, "RenPySDL1", "first\nsecond");
    __android_log_write(ANDROID_LOG_DEBUG, "t", "");
    // Switched off inside the body, so that the last write happens while stderr is still
    // redirected and would show up if it were echoed.
    ov_platform_log_set_stderr_echo(0);
    __android_log_write(ANDROID_LOG_WARN, "OVRenPy", "quiet");
  });
  // Each line of a multi-line text gets its own prefix, and an empty text still prints one line.
  // "quiet" is absent.
  EXPECT_EQ(shown, "I/OVRenPy: hello\nE/RenPySDL1: first\nE/RenPySDL1: second\nD/t: \n");
  // Counts writes, not printed lines: the two-line message is one entry, and "quiet" is captured
  // although it was not echoed.
  EXPECT_EQ(ov_platform_log_count(), 4u);
}

TEST_F(LogCaptureTest, ThreadsLoseNothingAndKeepTheirOrder) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while the threads run.
    threads.emplace_back([t] {
      for (int i = 0; i < kPerThread; ++i) {
        __android_log_print(ANDROID_LOG_INFO, ("thread" + std::to_string(t)).c_str(), "%d", i);
      }
    });
  }
  for (std::thread &thread : threads) thread.join();

  std::vector<ov_platform::LogLine> lines = ov_platform::CapturedLogs();
  // 8 * 300 = 2400 entries, which must fit within the capture's limit or the oldest would be
  // dropped.
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kPerThread));
  // next[t] is the number that thread t's next line must carry. Threads may interleave freely, but
  // a lost, repeated or reordered line within one thread breaks the match.
  std::vector<int> next(kThreads, 0);
  for (size_t i = 0; i < lines.size(); ++i) {
    ASSERT_EQ(lines[i].sequence, i);
    // Skips the six letters of "thread", so "thread5" gives 5; the range is checked before t
    // indexes next.
    int t = std::atoi(lines[i].tag.c_str() + 6);
    ASSERT_GE(t, 0);
    ASSERT_LT(t, kThreads);
    ASSERT_EQ(lines[i].text, std::to_string(next[t]++)) << lines[i].tag;
  }
}

TEST_F(LogCaptureTest, HoldsTheLatestEntriesAndCountsTheDropped) {
  // Ten more than the capture holds, so entries 0 to 9 are dropped and the oldest one left has
  // sequence 10 and text "10".
  const int written = OV_PLATFORM_LOG_CAPTURE_MAX + 10;
  for (int i = 0; i < written; ++i) __android_log_print(ANDROID_LOG_INFO, "t", "%d", i);

  EXPECT_EQ(ov_platform_log_count(), static_cast<size_t>(OV_PLATFORM_LOG_CAPTURE_MAX));
  EXPECT_EQ(ov_platform_log_total(), static_cast<uint64_t>(written));
  std::vector<ov_platform::LogLine> lines = ov_platform::CapturedLogs();
  EXPECT_EQ(lines.front().sequence, 10u);
  EXPECT_EQ(lines.front().text, "10");
  EXPECT_EQ(lines.back().text, std::to_string(written - 1));

  // Clearing also restarts the numbering, so the next line written has sequence 0 again.
  ov_platform_log_clear();
  EXPECT_EQ(ov_platform_log_count(), 0u);
  EXPECT_EQ(ov_platform_log_total(), 0u);
  EXPECT_TRUE(ov_platform::CapturedLogs().empty());
  __android_log_write(ANDROID_LOG_INFO, "t", "after");
  EXPECT_EQ(ov_platform::CapturedLogs().at(0).sequence, 0u);
}

}  // namespace
