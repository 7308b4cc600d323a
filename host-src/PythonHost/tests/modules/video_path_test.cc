// Managed video: the no-follow walk below the game or engine root, the byte ranges, and the
// player's state and stop, through the platform module.
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <string>
#include <utility>

#include "platform_test_fixture.h"

extern "C" {
#include "managed_video_path.h"
}

namespace {

// The ABI tag becomes part of both suite names, so the same tests built under another tag register
// under different names.
#define VIDEO_SUITE OV_PASTE(ManagedVideo, OV_TEST_ABI_TAG)
#define RANGE_SUITE OV_PASTE(ManagedVideoRange, OV_TEST_ABI_TAG)

// Builds a small directory tree under a fresh temporary base and points the host's game and engine
// roots into it. Tests name paths relative to base and read back what reached the host through
// host().videos.
class VIDEO_SUITE : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and base has
    // to copy it afterwards.
    char pattern[] = "/tmp/ov-video-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base = pattern;
    // Parents stand before their children because mkdir makes one level at a time. /game2 begins
    // with the same text as /game, so comparing plain string prefixes would wrongly place it under
    // the game root.
    for (const char *dir : {"/game", "/game/movies", "/game/movies/deep", "/engine", "/engine/clips", "/game2",
                            "/outside"})
      ASSERT_EQ(mkdir((base + dir).c_str(), 0700), 0) << dir;
    // The sizes matter: the tests expect this file to be 10 bytes long when they check whole-file
    // lengths and range limits.
    write(base + "/game/movies/intro.webm", 10);
    write(base + "/game/movies/deep/end.webm", 4);
    write(base + "/engine/clips/logo.webm", 6);
    write(base + "/game2/x.webm", 6);
    write(base + "/outside/secret.webm", 6);
    write(base + "/game/movies/empty.webm", 0);
    // The links sit at three depths: directly below the root, further down, and as the last
    // component. Their targets exist, so a walk that followed one would succeed and the test would
    // notice, instead of failing for lack of a file.
    ASSERT_EQ(symlink((base + "/outside").c_str(), (base + "/game/linked-dir").c_str()), 0);
    ASSERT_EQ(symlink((base + "/outside").c_str(), (base + "/game/movies/deep/linked-dir").c_str()), 0);
    ASSERT_EQ(symlink((base + "/outside/secret.webm").c_str(), (base + "/game/movies/linked.webm").c_str()), 0);
    // A plain blocking open of a FIFO for reading waits for a writer, and none ever comes here.
    ASSERT_EQ(mkfifo((base + "/game/movies/pipe.webm").c_str(), 0600), 0);
    // Index 0 holds the game root and index 2 the engine root. A test may replace them after
    // claim(); the next create is then judged by the new values.
    host().roots[0] = base + "/game";
    host().roots[2] = base + "/engine";
    claim();
  }
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // the caller goes on. A count of 0 still creates the file.
  static void write(const std::string &path, size_t bytes) {
    std::ofstream(path) << std::string(bytes, 'v');
  }
  // "handle" or the OSError's errno name, or the other error's text.
  std::string create(const std::string &path, const char *offset = "-1", const char *length = "-1") {
    // The arguments are pasted in as Python source, not passed as values, so a caller can hand
    // over an expression such as 2**63 but must quote its own strings. The trailing True says that
    // the exception's filename equals the path passed in.
    std::string failed = run("try:\n"
                        "  r = str(p.video_create(" + path + ", " + offset + ", " + length + "))\n"
                        "except OSError as e:\n"
                        "  r = 'OSError ' + __import__('errno').errorcode[e.errno] + ' ' + str(e.filename == " +
                        path + ")\n");
    // Only OSError is caught in the script, so a ValueError, TypeError or RuntimeError comes back
    // here as run's text.
    if (!failed.empty()) return failed;
    std::string text = eval("r");
    // eval gives the string with its Python quotes, so '77' arrives as four characters and leaves
    // as two.
    return text.substr(1, text.size() - 2);
  }
  // Nothing is escaped, so relative must not contain a quote or a backslash.
  std::string q(const std::string &relative) { return "'" + base + relative + "'"; }

  std::string base;
};

// The three accepted paths come first and share one host, so they become videos[0] to videos[2]. A
// link as the last component gives ELOOP, while a link used as a directory gives ENOTDIR.
TEST_F(VIDEO_SUITE, PathTable) {
  struct Case {
    const char *name;
    std::string path;
    std::string expected;
  } cases[] = {
      {"a file under the game root", q("/game/movies/intro.webm"), "77"},
      {"two levels down", q("/game/movies/deep/end.webm"), "77"},
      {"under the engine root", q("/engine/clips/logo.webm"), "77"},
      {"a linked file", q("/game/movies/linked.webm"), "OSError ELOOP True"},
      {"a linked directory first", q("/game/linked-dir/secret.webm"), "OSError ENOTDIR True"},
      {"a linked directory deep down", q("/game/movies/deep/linked-dir/secret.webm"), "OSError ENOTDIR True"},
      {"a dot-dot component", q("/game/movies/../movies/intro.webm"), "OSError EACCES True"},
      {"a dot component", q("/game/./movies/intro.webm"), "OSError EACCES True"},
      {"a double slash", q("/game/movies//intro.webm"), "OSError EACCES True"},
      {"a trailing slash", q("/game/movies/"), "OSError EACCES True"},
      {"the root itself", q("/game/"), "OSError EACCES True"},
      {"a directory", q("/game/movies"), "OSError EACCES True"},
      {"outside both roots", q("/outside/secret.webm"), "OSError EACCES True"},
      {"a sibling sharing the root's prefix", q("/game2/x.webm"), "OSError EACCES True"},
      {"a FIFO", q("/game/movies/pipe.webm"), "OSError EACCES True"},
      {"a missing file", q("/game/movies/none.webm"), "OSError ENOENT True"},
      {"a component of 256 bytes", q("/game/" + std::string(256, 'n')), "OSError EACCES True"},
      {"a relative path", "'game/movies/intro.webm'", "OSError EINVAL True"},
      {"an empty file", q("/game/movies/empty.webm"), "OSError EINVAL True"},
      {"an empty path", "''", "ValueError: Invalid managed video path"},
      {"a NUL", "'/a\\0b'", "ValueError: Invalid managed video path"},
      {"4096 bytes", "'/' + 'a' * 4095", "ValueError: Invalid managed video path"},
      {"not a string", "b'/x'", "TypeError: Platform service requires a string"},
  };
  for (const Case &c : cases) EXPECT_EQ(create(c.path), c.expected) << c.name;
  // A refused path that still reached the host would raise this count. The assertion also protects
  // the indexing below.
  ASSERT_EQ(host().videos.size(), 3u);
  EXPECT_EQ(host().videos[0].target, base + "/game/movies/intro.webm");
  // The default range of -1 and -1 has become the real one, 0 and 10, by the time the host sees
  // it.
  EXPECT_EQ(host().videos[0].offset, 0);
  EXPECT_EQ(host().videos[0].length, 10);
  EXPECT_NE(host().videos[0].flags & O_NONBLOCK, 0) << "opened without waiting on the file";
  EXPECT_EQ(host().videos[2].target, base + "/engine/clips/logo.webm");
}

// The roots may pass through a symbolic link of the device's own layout; the host hands paths out
// in canonical form, and a path written through the link names the same file.
TEST_F(VIDEO_SUITE, RootsThatPassThroughALinkAreComparedCanonically) {
  ASSERT_EQ(symlink((base + "/game").c_str(), (base + "/linked-game").c_str()), 0);
  ASSERT_EQ(symlink((base + "/engine").c_str(), (base + "/linked-engine").c_str()), 0);
  host().roots[0] = base + "/linked-game";
  host().roots[2] = base + "/linked-engine";
  char canonical[PATH_MAX];
  // The temporary directory may itself lie behind a link, so the expected text is built from the
  // resolved base.
  ASSERT_NE(realpath(base.c_str(), canonical), nullptr);
  const std::string real = canonical;
  struct Case {
    const char *name;
    std::string path;
    std::string expected;
  } cases[] = {
      {"canonical, under the game root", "'" + real + "/game/movies/intro.webm'", "77"},
      {"canonical, under the engine root", "'" + real + "/engine/clips/logo.webm'", "77"},
      {"through the link", q("/linked-game/movies/deep/end.webm"), "77"},
      {"a link below the root still refused", "'" + real + "/game/movies/linked.webm'", "OSError ELOOP True"},
      {"outside both roots", "'" + real + "/outside/secret.webm'", "OSError EACCES True"},
  };
  for (const Case &c : cases) EXPECT_EQ(create(c.path), c.expected) << c.name;
  ASSERT_EQ(host().videos.size(), 3u);
  // The third accepted path was written through linked-game, yet the host sees the resolved name.
  EXPECT_EQ(host().videos[2].target, real + "/game/movies/deep/end.webm");
}

TEST_F(VIDEO_SUITE, RangeTable) {
  const std::string file = q("/game/movies/intro.webm");  // 10 bytes
  struct Case {
    // For a 10-byte file, offset plus length may reach 10 but not pass it: 4 and 6 are accepted, 4
    // and 7 are refused.
    const char *offset, *length, *expected;
  } cases[] = {
      {"0", "10", "77"}, {"4", "6", "77"},  {"9", "1", "77"},  {"-1", "5", "OSError EINVAL True"},
      {"0", "-1", "OSError EINVAL True"}, {"4", "7", "OSError EINVAL True"}, {"10", "1", "OSError EINVAL True"},
      {"11", "1", "OSError EINVAL True"}, {"0", "0", "OSError EINVAL True"}, {"-2", "1", "OSError EINVAL True"},
  };
  for (const Case &c : cases) EXPECT_EQ(create(file, c.offset, c.length), c.expected) << c.offset << "," << c.length;
  ASSERT_EQ(host().videos.size(), 3u);
  EXPECT_EQ(host().videos[1].offset, 4);
  EXPECT_EQ(host().videos[1].length, 6) << "a range ending exactly at the end";
  // 2**63 is one more than a signed 64-bit integer holds, so the conversion fails before any range
  // is compared.
  EXPECT_EQ(eval("p.video_create(" + file + ", 2**63, 1)"), "OverflowError: int too big to convert");
}

// The range rule on its own: a range outside the file is refused whatever checks its caller makes
// first, and only -1 with -1 means the whole file.
TEST(RANGE_SUITE, RefusesEveryRangeOutsideTheFile) {
  char path[] = "/tmp/ov-video-range-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // The open descriptor keeps the file usable, and no name is left behind if an assertion ends the
  // test early.
  unlink(path);
  ASSERT_EQ(::write(fd, "0123456789", 10), 10);
  struct Case {
    int64_t offset, length;
    int status;
    int64_t start, count;
  } cases[] = {
      {-1, -1, 0, 0, 10},          {4, 6, 0, 4, 6},          {-1, 5, -EINVAL, 0, 0},
      {-5, 3, -EINVAL, 0, 0},      {INT64_MIN, 1, -EINVAL, 0, 0}, {0, INT64_MAX, -EINVAL, 0, 0},
      {10, 1, -EINVAL, 0, 0},      {5, -1, -EINVAL, 0, 0},
  };
  for (const Case &c : cases) {
    // The function rewrites both values in place, turning -1 and -1 into 0 and 10, so it works on
    // copies. For refused rows the expected start and count are not compared.
    int64_t start = c.offset, count = c.length;
    EXPECT_EQ(managed_video_range(fd, &start, &count), c.status) << c.offset << "," << c.length;
    if (c.status == 0) EXPECT_EQ(std::make_pair(start, count), std::make_pair(c.start, c.count));
  }
  close(fd);
}

TEST_F(VIDEO_SUITE, HostRefusalAndDescriptorHandOver) {
  host().video_handle = 0;
  EXPECT_EQ(create(q("/game/movies/intro.webm")),
            "RuntimeError: The managed Android video player could not accept this source");
  // The module closes its descriptor once the host has its own.
  int probe = open("/dev/null", O_RDONLY);
  EXPECT_EQ(create(q("/game/movies/intro.webm")), "RuntimeError: The managed Android video player could not accept this source");
  int next = open("/dev/null", O_RDONLY);
  // open returns the lowest free descriptor. If the refused create had kept its own, that one
  // would have taken probe + 1 and next would be higher.
  EXPECT_EQ(next, probe + 1);
  close(probe);
  close(next);
}

TEST_F(VIDEO_SUITE, StateAndStop) {
  host().video_state = 0;
  EXPECT_EQ(eval("p.video_state(5)"), "False");
  host().video_state = 1;
  // The largest unsigned 64-bit handle is accepted and shows up as -1 in the host's signed record
  // below.
  EXPECT_EQ(eval("p.video_state(2**64 - 1)"), "True");
  host().video_state = -1;
  EXPECT_EQ(eval("p.video_state(5)"), "RuntimeError: decoder gave up");
  host().video_error = "";
  EXPECT_EQ(eval("p.video_state(5)"), "RuntimeError: Android video playback failed");
  // rfind with position 0 tests only the beginning, so the rest of Python's message may vary.
  EXPECT_EQ(eval("p.video_state(-1)").rfind("OverflowError: ", 0), 0u);
  EXPECT_EQ(eval("p.video_state('1')").rfind("TypeError: ", 0), 0u);
  EXPECT_EQ(eval("p.video_stop(9)"), "None");
  // The two rejected arguments, -1 and '1', are absent: they failed conversion before the host was
  // asked.
  EXPECT_EQ(host().video_states, (std::vector<int64_t>{5, -1, 5, 5}));
  EXPECT_EQ(host().video_stops, std::vector<int64_t>{9});
}

}  // namespace
