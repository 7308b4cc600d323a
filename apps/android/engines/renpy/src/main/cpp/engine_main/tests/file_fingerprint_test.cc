// The fingerprint that tells a rewritten traceback.txt from a left-over one.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "testing/bridge_test_support.h"
#include "testing/engine_main_testing.h"

namespace {

// Compares the bridge's fingerprint of a file with one built here from stat(), and checks the
// content it can hand back along with it. The plain tests cover a regular file, a rewrite and the
// largest accepted size. The table at the end lists paths that must give an empty fingerprint:
// each row prepares the path in a fresh temporary directory, then one shared test body runs.
void writeFile(const std::string &path, const std::string &content) {
  // The temporary stream closes at the end of this statement, so the whole content is written out
  // before a caller takes the file's status.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// Device, inode, size and both parts of the modification time, joined by colons in the order the
// bridge must use, since the tests compare whole strings.
std::string expectedFingerprint(const std::string &path) {
  struct stat s;
  EXPECT_EQ(stat(path.c_str(), &s), 0);
  return std::to_string(s.st_dev) + ":" + std::to_string(s.st_ino) + ":" + std::to_string(s.st_size) + ":" +
         std::to_string(s.st_mtim.tv_sec) + ":" + std::to_string(s.st_mtim.tv_nsec);
}

TEST(ReadFileFingerprint, ARegularFileGivesItsStatusAndContent) {
  bridge_test::TempDir dir;
  const std::string path = dir.path() + "/traceback.txt";
  // The explicit length keeps the NUL: 8 + 1 + 1 + 8 = 18 bytes, where the plain literal would
  // stop after 9.
  writeFile(path, std::string("line one\n\0line two", 18));
  std::string content = "stale";
  EXPECT_EQ(ov_renpy_bridge_testing_read_file_fingerprint(path, &content), expectedFingerprint(path));
  EXPECT_EQ(content, std::string("line one\n\0line two", 18));
  EXPECT_EQ(ov_renpy_bridge_testing_read_file_fingerprint(path, nullptr), expectedFingerprint(path));
}

TEST(ReadFileFingerprint, ARewriteChangesIt) {
  bridge_test::TempDir dir;
  const std::string path = dir.path() + "/traceback.txt";
  writeFile(path, "first");
  const std::string before = ov_renpy_bridge_testing_read_file_fingerprint(path, nullptr);
  struct timespec times[2] = {{0, UTIME_OMIT}, {1, 500}};
  writeFile(path, "second");
  // Must follow the write, which would move the time again. The modification time becomes 1 s and
  // 500 ns, so it differs however quickly the two writes follow each other.
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  EXPECT_NE(ov_renpy_bridge_testing_read_file_fingerprint(path, nullptr), before);
  EXPECT_EQ(ov_renpy_bridge_testing_read_file_fingerprint(path, nullptr), expectedFingerprint(path));
}

TEST(ReadFileFingerprint, UpToTheLimitCounts) {
  bridge_test::TempDir dir;
  const std::string path = dir.path() + "/traceback.txt";
  writeFile(path, std::string(262144, 'x'));
  std::string content;
  EXPECT_FALSE(ov_renpy_bridge_testing_read_file_fingerprint(path, &content).empty());
  EXPECT_EQ(content.size(), 262144u);
}

struct MissingCase {
  const char *name;
  void (*make)(const std::string &dir, const std::string &path);
};
void PrintTo(const MissingCase &row, std::ostream *out) { *out << row.name; }

class FingerprintOfMissing : public testing::TestWithParam<MissingCase> {};

TEST_P(FingerprintOfMissing, IsEmptyAndReadsNothing) {
  bridge_test::TempDir dir;
  const std::string path = dir.path() + "/traceback.txt";
  GetParam().make(dir.path(), path);
  // A marker that must survive: a refused path leaves the caller's string as it was, not cleared.
  std::string content = "untouched";
  EXPECT_EQ(ov_renpy_bridge_testing_read_file_fingerprint(path, &content), "");
  EXPECT_EQ(content, "untouched");
}

INSTANTIATE_TEST_SUITE_P(
    Table, FingerprintOfMissing,
    testing::Values(MissingCase{"NoFile", [](const std::string &, const std::string &) {}},
                    MissingCase{"OneByteOverTheLimit",
                                [](const std::string &, const std::string &path) {
                                  writeFile(path, std::string(262145, 'x'));
                                }},
                    MissingCase{"SymbolicLink",
                                [](const std::string &dir, const std::string &path) {
                                  // The target is a regular file well within the limit, so the
                                  // empty result must come from the link itself.
                                  writeFile(dir + "/real.txt", "uncaught exception occurred");
                                  ASSERT_EQ(symlink((dir + "/real.txt").c_str(), path.c_str()), 0);
                                }},
                    MissingCase{"Directory", [](const std::string &, const std::string &path) {
                                  ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
                                }},
                    // Without a writer, a blocking open would never return.
                    MissingCase{"Fifo", [](const std::string &, const std::string &path) {
                                  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
                                }}));

}  // namespace
