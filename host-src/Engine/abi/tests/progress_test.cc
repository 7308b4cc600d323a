/*
 * Drives the start-up progress tracker through ordered reports and checks which it accepts and how
 * it numbers them. The tracker carries state from one report to the next, so the same report may
 * be taken once and refused when it comes again. Accepted reports get consecutive numbers and
 * refused ones use none up. Game progress is tested apart, as a check of single values with no
 * tracker.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime_abi_rules.h"

namespace {

// In flags, 8 marks a stage as complete and 16 marks the first frame, so 24 is both together.
struct Step {
  uint32_t stage;
  uint64_t done, total;
  uint32_t flags;
  bool accepted;
};

// Runs the steps in order on one tracker; each row names its expected answer.
void runSequence(const char *name, const std::vector<Step> &steps) {
  // Each sequence starts from a zeroed tracker, so rows do not affect one another.
  OVRenPyStartupProgressTracker t{};
  uint64_t expected_sequence = 0;
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step &s = steps[i];
    uint64_t seq = 0;
    bool ok = ov_renpy_startup_progress_accept(&t, s.stage, s.done, s.total, s.flags, &seq);
    EXPECT_EQ(ok, s.accepted) << name << ", step " << i;
    if (ok) {
      // The expected number rises only on acceptance, which makes a gap or a repeated number fail
      // at the step that caused it.
      EXPECT_EQ(seq, ++expected_sequence) << name << ", step " << i;
    }
    // Checked after refusals too: a refused step must leave the tracker's count where it was.
    EXPECT_EQ(t.sequence, expected_sequence) << name << ", step " << i;
  }
}

// A stage must be completed before the next begins, and stages go up by one. Within a stage, done
// may not fall, and an identical repeat is refused without blocking later progress: 0 of 2, again
// 0 of 2, then 1 of 2 gives yes, no, yes.
TEST(StartupProgress, Sequences) {
  runSequence("begin, complete, next stage", {{1, 0, 1, 4, true}, {1, 1, 1, 8, true}, {2, 0, 1, 4, true}});
  runSequence("skipping a stage", {{1, 0, 1, 4, true}, {3, 0, 1, 4, false}});
  runSequence("next stage before completion", {{1, 0, 1, 4, true}, {2, 0, 1, 4, false}});
  runSequence("first step must be stage 1", {{2, 0, 1, 4, false}, {1, 0, 0, 0, true}});
  runSequence("identical repeat ignored", {{1, 0, 2, 4, true}, {1, 0, 2, 4, false}, {1, 1, 2, 0, true}});
  runSequence("done going backwards", {{1, 2, 4, 0, true}, {1, 1, 4, 0, false}});
  runSequence("same stage after completion", {{1, 1, 1, 8, true}, {1, 1, 1, 0, false}});
  runSequence("stage going backwards", {{1, 1, 1, 8, true}, {2, 0, 0, 0, true}, {1, 0, 0, 0, false}});
}

TEST(StartupProgress, FirstFrameClosesStartup) {
  std::vector<Step> steps;
  // Completes each stage with 1 of 1 and flag 8, so the only uncompleted step is the one changed
  // just below.
  for (uint32_t stage = 1; stage <= 12; ++stage) steps.push_back({stage, 1, 1, 8, true});
  steps.back().flags = 4;  // stage 13 may follow 12 without completion
  steps.push_back({13, 1, 1, 24, true});
  // After the first frame both a repeat and a return to stage 1 are refused, so the sequence ends
  // at number 13.
  steps.push_back({13, 1, 1, 24, false});
  steps.push_back({1, 0, 0, 0, false});
  runSequence("stages 1 to 13 and the first frame", steps);
}

TEST(StartupProgress, MalformedSteps) {
  const struct {
    const char *name;
    Step step;
  } cases[] = {
      {"stage 0", {0, 0, 0, 0, false}},
      {"stage 14", {14, 0, 0, 0, false}},
      {"flags 1 and 2", {1, 0, 0, 3, false}},
      {"flags 32", {1, 0, 0, 32, false}},
      {"done above total", {1, 2, 1, 0, false}},
      {"done with total 0", {1, 5, 0, 0, true}},
      {"first frame off stage 13", {1, 1, 1, 24, false}},
  };
  // One step on a new tracker means no earlier step can be the cause of a refusal. A total of 0
  // means the total is not known as a bound, so 5 of 0 is accepted while 2 of 1 is not.
  for (const auto &c : cases) runSequence(c.name, {c.step});

  // Flag 16 needs stage 13, flag 8 and done equal to a total of at least 1.
  const struct {
    const char *name;
    uint64_t done, total;
    uint32_t flags;
    bool accepted;
  } frames[] = {{"zero total", 0, 0, 24, false}, {"done short", 0, 1, 24, false},
                {"without completion", 1, 1, 16, false}, {"well formed", 2, 2, 24, true}};
  for (const auto &f : frames) {
    OVRenPyStartupProgressTracker t{};
    // Sets the state left by a completed stage 12 directly, so stage 13 is next in order and only
    // the frame's own fields decide.
    t.any_accepted = true;
    t.stage = 12;
    t.flags = 8;
    // The null last argument shows that the caller may decline the sequence number.
    EXPECT_EQ(ov_renpy_startup_progress_accept(&t, 13, f.done, f.total, f.flags, nullptr), f.accepted)
        << f.name;
  }
}

TEST(StartupProgress, SequenceSkipsZeroOnWrap) {
  OVRenPyStartupProgressTracker t{};
  // One more than the largest value wraps to 0, which is skipped, so the next number is 1.
  t.sequence = UINT64_MAX;
  uint64_t seq = 0;
  ASSERT_TRUE(ov_renpy_startup_progress_accept(&t, 1, 0, 0, 0, &seq));
  EXPECT_EQ(seq, 1u);
}

TEST(GameProgress, Acceptance) {
  // Totals must stay below 2^63: the row with 2^63 fails and the one with 2^63 - 1 passes.
  // Statuses 2 and 4 are refused here when they carry a count.
  const uint64_t big = uint64_t{1} << 63;
  const struct {
    const char *name;
    uint32_t status;
    uint64_t seen, total;
    bool valid;
  } cases[] = {
      {"counted", 1, 3, 5, true},     {"seen above total", 1, 5, 3, false}, {"status 2 empty", 2, 0, 0, true},
      {"status 2 counted", 2, 1, 0, false}, {"status 4 total", 4, 0, 1, false}, {"status 0", 0, 0, 0, false},
      {"status 5", 5, 0, 0, false},   {"total at 2^63", 1, 0, big, false}, {"largest", 1, big - 1, big - 1, true},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ov_renpy_game_progress_valid(c.status, c.seen, c.total), c.valid) << c.name;
}

}  // namespace
