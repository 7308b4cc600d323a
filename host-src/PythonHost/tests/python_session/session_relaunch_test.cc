// Fresh relaunches: each accepted request runs the whole session again in the same call.
#include <gtest/gtest.h>

#include "ov_renpy/runtime_codes.h"
#include "python_host_state.h"
#include "session_fixture.h"

namespace {

// Drives a session whose one scripted step asks for a relaunch, and checks how many runs follow,
// which status and stage come back and what state the host is left in. SetUp writes the steps and
// starts the host; each test then loads its answers into Python lists through knobs, calls run
// once and reads result, error and the lists recorded on the Python side.
#define OV_PASTE_(a, b) a##_##b
// The extra level expands OV_TEST_ABI_TAG before ## joins it; pasting directly would put the
// macro's own name into the suite name.
#define OV_PASTE(a, b) OV_PASTE_(a, b)
#define RELAUNCH_SUITE OV_PASTE(PythonSessionRelaunch, OV_TEST_ABI_TAG)

class RELAUNCH_SUITE : public ov_test::SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    write_steps(R"([{"do": "relaunch"}])");
    start();
  }
  std::string runs() { return control_value("len(_TEST_RUNS)"); }
  std::string questions() {
    return control_value("sum(1 for call in _OV_LIFECYCLE_CALLS if call[0] == 'fresh_relaunch_should_continue')");
  }
};

TEST_F(RELAUNCH_SUITE, AnAcceptedRequestRunsAgainUnderTheNextSessionNumber) {
  // One entry gives one request: two runs, one question.
  knobs("_TEST_FRAMES[:] = [True]\n");
  ASSERT_EQ(run(), OV_RENPY_STATUS_OK) << error();
  // The second run's engine found no further request and ended with exit 0.
  EXPECT_EQ(result.system_exit_caught, 1u);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.completed, 1u);
  EXPECT_EQ(result.primary_stage, 0u);
  EXPECT_EQ(host->state, PYTHON_HOST_IDLE);
  EXPECT_EQ(control_value("[run['module'] for run in _TEST_RUNS]"), "['_ov_renpy_session_1', '_ov_renpy_session_2']");
  EXPECT_EQ(questions(), "1");

  // A release and a new start do not reset the numbering: the next session is 3, not 1.
  ASSERT_EQ(release_python_host(host), OV_RENPY_STATUS_OK);
  start();
  ASSERT_EQ(run(), OV_RENPY_STATUS_OK) << error();
  EXPECT_EQ(control_value("_TEST_RUNS[-1]['module']"), "'_ov_renpy_session_3'");
}

TEST_F(RELAUNCH_SUITE, APayloadWhoseFirstFrameIsNotABoolFailsTheBootstrap) {
  knobs("_TEST_FRAMES[:] = [1]\n");
  EXPECT_EQ(run(), OV_RENPY_STATUS_FAILURE);
  EXPECT_EQ(result.primary_stage, 3u);
  EXPECT_EQ(result.completed, 1u);
  // Searching backwards from position 0 can match only at the start, so this tests a prefix and
  // leaves the rest of the message open.
  EXPECT_EQ(error().rfind("RuntimeError: Ren'Py fresh relaunch payload is invalid", 0), 0u) << error();
  EXPECT_EQ(host->state, PYTHON_HOST_FAILED);
  // No question was recorded, so the payload is rejected before the decision is asked for.
  EXPECT_EQ(questions(), "0");
  EXPECT_FALSE(poisoned());
}

TEST_F(RELAUNCH_SUITE, TheNinthFramelessRequestInARowFails) {
  knobs("_TEST_FRAMES[:] = [False] * 9\n");
  EXPECT_EQ(run(), OV_RENPY_STATUS_FAILURE);
  EXPECT_EQ(error(), "Ren'Py repeated fresh relaunch without a frame");
  EXPECT_EQ(result.primary_stage, 3u);
  EXPECT_EQ(host->state, PYTHON_HOST_FAILED);
  EXPECT_EQ(runs(), "9");
  // The ninth request is still put to the decision; the limit stops the tenth run, not the ninth
  // question.
  EXPECT_EQ(questions(), "9");
  EXPECT_FALSE(poisoned());
}

TEST_F(RELAUNCH_SUITE, ARequestWithAFrameResetsTheCount) {
  // 8 + 1 + 8 = 17 requests make 18 runs. Without the reset the ninth False would fail the call.
  knobs("_TEST_FRAMES[:] = [False] * 8 + [True] + [False] * 8\n");
  EXPECT_EQ(run(), OV_RENPY_STATUS_OK) << error();
  EXPECT_EQ(runs(), "18");
  EXPECT_EQ(result.system_exit_caught, 1u);
  EXPECT_EQ(result.primary_stage, 0u);
}

TEST_F(RELAUNCH_SUITE, ADeclinedRequestEndsLikeACleanExit) {
  knobs("_TEST_FRAMES[:] = [True]\n_TEST_CONTINUE[:] = [False]\n");
  EXPECT_EQ(run(), OV_RENPY_STATUS_OK) << error();
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.system_exit_caught, 1u);
  EXPECT_EQ(result.completed, 1u);
  EXPECT_EQ(runs(), "1");
  EXPECT_EQ(host->state, PYTHON_HOST_IDLE);
}

TEST_F(RELAUNCH_SUITE, AFailingDecisionFailsTheBootstrapWithoutPoisoning) {
  knobs("_TEST_FRAMES[:] = [True]\n_TEST_CONTINUE[:] = [RuntimeError('no decision')]\n");
  EXPECT_EQ(run(), OV_RENPY_STATUS_FAILURE);
  EXPECT_EQ(result.primary_stage, 3u);
  EXPECT_EQ(error().rfind("RuntimeError: no decision", 0), 0u) << error();
  EXPECT_EQ(host->state, PYTHON_HOST_FAILED);
  EXPECT_EQ(runs(), "1");
  EXPECT_FALSE(poisoned());
}

}  // namespace
