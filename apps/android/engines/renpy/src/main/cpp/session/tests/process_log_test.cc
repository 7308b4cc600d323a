// prepare sends the process's stdout and stderr into native-process.log of the log root, and
// only into a regular file reached without symbolic links.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <ostream>
#include <string>

#include "testing/bridge_test_support.h"
#include "testing/bridge_testing.h"

namespace {

// Returns the whole file as text. A file that cannot be opened gives an empty string, in which no
// old text is found either, so the tests also look for a line that must be present.
std::string readFile(const std::string &path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The temporary stream closes at the end of the statement, so the text has reached the file before
// the caller goes on.
void writeFile(const std::string &path, const std::string &text) { std::ofstream(path) << text; }

// Device and inode together identify a file whatever path or descriptor leads to it, which lets
// the tests compare an open stream with a path.
struct FileIdentity {
  dev_t device;
  ino_t inode;
};

// Uses EXPECT because gtest's ASSERT macros need a function that returns void; a failed fstat is
// recorded and the caller still gets a value.
FileIdentity identityOfFd(int fd) {
  struct stat status {};
  EXPECT_EQ(fstat(fd, &status), 0);
  return {status.st_dev, status.st_ino};
}

// Works out the log paths below a temporary directory and creates only the roots directory. The
// log root is left out on purpose: each test puts there what it wants prepare to meet, and must do
// so before calling prepare().
class ProcessLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bridge_test::loadBridge();
    roots_ = dir_.path() + "/roots";
    logRoot_ = roots_ + "/logs";
    logFile_ = logRoot_ + "/native-process.log";
    ASSERT_EQ(mkdir(roots_.c_str(), 0700), 0);
  }

  // Runs the bridge's prepare on these roots; an empty answer counts as success, and a current
  // session must exist afterwards. The refusal tests rely on both checks, since a log that cannot
  // be opened must not fail the prepare.
  void prepare() {
    bridge_test::PrepareCall call;
    call.roots = bridge_test::rootsBelow(roots_);
    ASSERT_EQ(bridge_test::callPrepare(call), "");
    ASSERT_NE(ov_renpy_bridge_testing_current_session(), nullptr);
  }

  bridge_test::TempDir dir_;
  std::string roots_;
  std::string logRoot_;
  std::string logFile_;
};

TEST_F(ProcessLogTest, BothStreamsGoUnbufferedIntoAPrivateLogFile) {
  ASSERT_EQ(mkdir(logRoot_.c_str(), 0700), 0);
  prepare();

  struct stat status {};
  ASSERT_EQ(stat(logFile_.c_str(), &status), 0);
  // The mask drops the file type and keeps the permission, set-id and sticky bits, so the mode
  // must be exactly read and write for the owner.
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  const FileIdentity out = identityOfFd(STDOUT_FILENO);
  const FileIdentity err = identityOfFd(STDERR_FILENO);
  // Equal device and inode show that the descriptor is open on the very file at the log path, not
  // on another one of the same name.
  EXPECT_TRUE(out.device == status.st_dev && out.inode == status.st_ino);
  EXPECT_TRUE(err.device == status.st_dev && err.inode == status.st_ino);

  // No flush: both streams must be unbuffered.
  std::fputs("marker-on-stdout\n", stdout);
  std::fputs("marker-on-stderr\n", stderr);
  const std::string text = readFile(logFile_);
  EXPECT_NE(text.find("marker-on-stdout"), std::string::npos);
  EXPECT_NE(text.find("marker-on-stderr"), std::string::npos);
}

TEST_F(ProcessLogTest, EarlierContentIsDiscarded) {
  ASSERT_EQ(mkdir(logRoot_.c_str(), 0700), 0);
  // With a file already in place, a prepare that appended or kept the old bytes would leave this
  // line to be found.
  writeFile(logFile_, "left over from an earlier process\n");
  prepare();
  std::fputs("marker-on-stdout\n", stdout);
  const std::string text = readFile(logFile_);
  EXPECT_EQ(text.find("left over"), std::string::npos);
  EXPECT_NE(text.find("marker-on-stdout"), std::string::npos);
}

TEST_F(ProcessLogTest, EachPrepareStartsTheLogAfresh) {
  ASSERT_EQ(mkdir(logRoot_.c_str(), 0700), 0);
  prepare();
  std::fputs("first-session-line\n", stdout);
  // Ends the first session within the same process, where stdout already goes to the log, so the
  // second prepare has to start the file over while it is in use.
  ov_renpy_bridge_testing_finish_session(ov_renpy_bridge_testing_current_session());
  prepare();
  std::fputs("second-session-line\n", stdout);
  const std::string text = readFile(logFile_);
  EXPECT_EQ(text.find("first-session-line"), std::string::npos);
  EXPECT_NE(text.find("second-session-line"), std::string::npos);
}

// One thing at the log path that prepare must refuse. The arrange lambdas capture nothing, so they
// convert to plain function pointers and get their paths as arguments.
struct RefusedLogCase {
  const char *name;
  // Makes logRoot (and what lies in it) from the directory target, which exists.
  void (*arrange)(const std::string &logRoot, const std::string &target);
  // Where a wrongly followed link would have put the log.
  bool checkTarget;
};
// gtest finds this by argument-dependent lookup and prints the case name in place of the struct's
// raw bytes.
void PrintTo(const RefusedLogCase &c, std::ostream *os) { *os << c.name; }

const RefusedLogCase kRefusedCases[] = {
    {"LogRootMissing", [](const std::string &, const std::string &) {}, false},
    {"LogRootIsASymbolicLink",
     [](const std::string &logRoot, const std::string &target) { ASSERT_EQ(symlink(target.c_str(), logRoot.c_str()), 0); },
     true},
    {"LogFileIsASymbolicLink",
     [](const std::string &logRoot, const std::string &target) {
       ASSERT_EQ(mkdir(logRoot.c_str(), 0700), 0);
       const std::string link = logRoot + "/native-process.log";
       // The link dangles, as nothing has created the file in target. An open that followed it and
       // was allowed to create would make that file, which is what checkTarget looks for.
       ASSERT_EQ(symlink((target + "/native-process.log").c_str(), link.c_str()), 0);
     },
     true},
    {"LogFileIsADirectory",
     [](const std::string &logRoot, const std::string &) {
       ASSERT_EQ(mkdir(logRoot.c_str(), 0700), 0);
       // A directory cannot be opened for writing, so this open fails even without a link in the
       // path.
       ASSERT_EQ(mkdir((logRoot + "/native-process.log").c_str(), 0700), 0);
     },
     false},
    // Opening a FIFO for writing would wait for a reader, with the session mutex held.
    {"LogFileIsAFifo",
     [](const std::string &logRoot, const std::string &) {
       ASSERT_EQ(mkdir(logRoot.c_str(), 0700), 0);
       ASSERT_EQ(mkfifo((logRoot + "/native-process.log").c_str(), 0600), 0);
     },
     false},
};

class RefusedProcessLogTest : public ProcessLogTest, public ::testing::WithParamInterface<RefusedLogCase> {};

// Records what both descriptors point to, prepares, and expects the same files afterwards.
// Comparing before with after keeps the test independent of where the streams went at its start.
TEST_P(RefusedProcessLogTest, NoRedirectionAndPrepareStillSucceeds) {
  const std::string target = dir_.path() + "/elsewhere";
  ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
  GetParam().arrange(logRoot_, target);
  const FileIdentity outBefore = identityOfFd(STDOUT_FILENO);
  const FileIdentity errBefore = identityOfFd(STDERR_FILENO);

  prepare();

  const FileIdentity outAfter = identityOfFd(STDOUT_FILENO);
  const FileIdentity errAfter = identityOfFd(STDERR_FILENO);
  EXPECT_TRUE(outBefore.device == outAfter.device && outBefore.inode == outAfter.inode);
  EXPECT_TRUE(errBefore.device == errAfter.device && errBefore.inode == errAfter.inode);
  // Unchanged descriptors alone would not show that a file was created through the link and then
  // given up, so the link cases also require that target holds no log.
  if (GetParam().checkTarget) {
    EXPECT_NE(access((target + "/native-process.log").c_str(), F_OK), 0) << "a symbolic link was followed";
  }
}

// The case name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Refused, RefusedProcessLogTest, ::testing::ValuesIn(kRefusedCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
