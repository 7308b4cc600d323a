// Notifications on the worker in posting order, start-up progress acceptance and its flushes of
// the host, game progress, the error-report sink, last_error and interaction_state.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "fake_host_bridge.h"
#include "fake_media_backend.h"
#include "substrate_test_support.h"

namespace {

// Feeds the sinks that the engine side reports to and checks what reaches the host's callbacks, in
// which order and on which thread. An accepted report is posted to the worker. Start-up steps and
// error reports can also flush: the pending notifications are delivered first, then the main queue
// is drained, so host tasks run inside the runner. The tests count drain_calls() around a sink
// call to see whether it flushed, and set the fake clock where the time since the last flush
// matters.
#define NOTIFY_SUITE OV_ABI_SUITE(RuntimeNotify)
class NOTIFY_SUITE : public RuntimeTest {
 protected:
  std::vector<HostEvent> startup_events() { return recorder.events_of(HostEvent::kStartup); }
};

// Two threads post at once, so their lines may mix in any way, but the lines of each thread must
// keep their own order. The interaction and the stop have a fixed place among the main thread's
// lines.
TEST_F(NOTIFY_SUITE, NotificationsArriveOnTheWorkerInPostingOrder) {
  RenPyRuntime *rt = running_runtime();
  const int kLines = 200;
  std::thread other([&] {
    for (int i = 0; i < kLines; ++i) seams->post_log(rt, OV_RENPY_LOG_DEBUG, ("other " + std::to_string(i)).c_str());
  });
  for (int i = 0; i < kLines; ++i) {
    std::string line = "main " + std::to_string(i);
    seams->post_log(rt, OV_RENPY_LOG_WARNING, line.c_str());
    if (i == kLines / 2) seams->interaction_sink(rt, 5, 7, 9);
  }
  // Joined before the stop is requested, so nothing is posted concurrently with it.
  other.join();
  ASSERT_EQ(api->request_stop(rt), OV_RENPY_STATUS_OK);

  std::vector<HostEvent> events = recorder.events();
  int main_next = 0, other_next = 0;
  bool interaction_seen = false, stop_seen = false;
  for (const HostEvent &e : events) {
    EXPECT_EQ(e.thread, fake_bridge::worker_thread_id());
    // The level tells the two threads apart: the main thread logs warnings, the other one debug
    // lines.
    if (e.kind == HostEvent::kLog && e.v[0] == OV_RENPY_LOG_WARNING) {
      EXPECT_EQ(e.text, "main " + std::to_string(main_next++));
      EXPECT_FALSE(stop_seen);
    } else if (e.kind == HostEvent::kLog) {
      EXPECT_EQ(e.text, "other " + std::to_string(other_next++));
    } else if (e.kind == HostEvent::kInteraction) {
      // main_next counts the main lines seen so far; a smaller value means the interaction
      // overtook a line, a larger one that it came late.
      EXPECT_EQ(main_next, kLines / 2 + 1) << "the interaction overtook or fell behind its neighbours";
      EXPECT_EQ(e.v[0], 5u);
      EXPECT_EQ(e.v[1], 7u);
      EXPECT_EQ(e.v[2], 9u);
      interaction_seen = true;
    } else if (e.kind == HostEvent::kState && e.v[0] == OV_RENPY_STATE_STOPPING) {
      EXPECT_EQ(main_next, kLines);
      stop_seen = true;
    }
  }
  // The checks in the loop pass if an event never arrives, so the totals and the two flags are
  // needed to prove that nothing was lost.
  EXPECT_EQ(main_next, kLines);
  EXPECT_EQ(other_next, kLines);
  EXPECT_TRUE(interaction_seen);
  EXPECT_TRUE(stop_seen);
}

TEST_F(NOTIFY_SUITE, NoCallbacksMeansNothingIsDelivered) {
  OVRenPyRuntimeCreateParamsV1 p = params();
  RenPyRuntime *rt = nullptr;
  ASSERT_EQ(api->create(&p, nullptr, &rt), OV_RENPY_STATUS_OK);
  seams->post_log(rt, OV_RENPY_LOG_INFO, "nobody listens");
  seams->startup_sink(rt, 1, 0, 1, 4);
  // A caller learns from -1 that no one receives game progress; the log and the start-up sink
  // simply drop their reports.
  EXPECT_EQ(seams->progress_sink(rt, 2, 0, 0), -1);
  destroy_and_free(rt);
}

// A callbacks record whose size ends inside a function pointer: that callback counts as absent
// (half a pointer would be called on the worker), the ones before it are delivered.
TEST_F(NOTIFY_SUITE, CallbacksCutBySizeAreAbsent) {
  // The interaction pointer fills bytes 32 to 39, so 39 cuts its last byte and 40 is the first
  // size that includes it. The game progress pointer ends at byte 55, so 55 still counts as absent
  // and 56 as present. The log callback lies before both and is delivered in each row.
  struct Row {
    uint32_t size;
    bool interaction, game_progress;
  } rows[] = {{33, false, false}, {36, false, false}, {39, false, false}, {40, true, false},
              {44, true, false},  {47, true, false},  {49, true, false},  {52, true, false},
              {55, true, false},  {56, true, true}};
  for (const Row &row : rows) {
    SCOPED_TRACE("size " + std::to_string(row.size));
    // A recorder for each row keeps the counts at 0 or 1 and apart from the fixture's own.
    CallbackRecorder local;
    OVRenPyRuntimeCreateParamsV1 p = params();
    OVRenPyRuntimeHostCallbacksV1 c = local.callbacks(row.size);
    RenPyRuntime *rt = nullptr;
    ASSERT_EQ(api->create(&p, &c, &rt), OV_RENPY_STATUS_OK);
    seams->post_log(rt, OV_RENPY_LOG_INFO, "reaches the host");
    seams->interaction_sink(rt, 1, 2, 3);
    EXPECT_EQ(seams->progress_sink(rt, 2, 0, 0), row.game_progress ? 0 : -1);
    // Delivery happens on the worker, so the counts are final only once it is idle.
    fake_bridge::wait_for_worker_idle();
    EXPECT_EQ(local.events_of(HostEvent::kLog).size(), 1u);
    EXPECT_EQ(local.events_of(HostEvent::kInteraction).size(), row.interaction ? 1u : 0u);
    EXPECT_EQ(local.events_of(HostEvent::kGameProgress).size(), row.game_progress ? 1u : 0u);
    // The runtime has to go before the local recorder does, because its callbacks lead there.
    destroy_and_free(rt);
    ASSERT_EQ(bind_set(), OV_RENPY_STATUS_OK);
  }
}

// Start-up is a strict sequence: it begins at stage 1, moves on by one stage, and takes nothing
// more once the first frame was accepted. The rows build on each other, and a refused step leaves
// the position as it was.
TEST_F(NOTIFY_SUITE, StartupStepsAreAcceptedInOrderAndCloseWithTheFirstFrame) {
  RenPyRuntime *rt = started_runtime();
  // The flags used are 4 for begun, 8 for complete and 16 for the first frame, so 24 is a complete
  // stage that is also the first frame.
  struct Step {
    int32_t stage;
    uint64_t done, total;
    uint32_t flags;
    bool accepted;
  } steps[] = {
      {2, 0, 1, 4, false},   // the first step must be stage 1
      {1, 0, 1, 4, true},
      {3, 0, 1, 4, false},   // skips a stage
      {1, 0, 1, 4, false},   // a repeat
      {1, 1, 1, 3, false},   // flags 1 and 2 together
      {1, 1, 1, 32, false},  // flags out of range
      {1, 2, 1, 0, false},   // done above total
      {-1, 0, 0, 0, false},  // a stage below 1 from the channel
      {1, 1, 1, 8, true},
      {1, 1, 1, 0, false},   // the stage was complete
      {2, 0, 1, 4, true},
      {2, 0, 0, 24, false},  // first frame only in stage 13 with a total
      {2, 1, 1, 8, true},   {3, 1, 1, 8, true},   {4, 1, 1, 8, true},   {5, 1, 1, 8, true},
      {6, 1, 1, 8, true},   {7, 1, 1, 8, true},   {8, 1, 1, 8, true},   {9, 1, 1, 8, true},
      {10, 1, 1, 8, true},  {11, 1, 1, 8, true},  {12, 1, 1, 4, true},
      {13, 0, 0, 24, false},  // first frame needs done = total >= 1
      {13, 1, 1, 24, true},   // may follow an incomplete stage 12; closes
      {13, 2, 2, 24, false},
      {1, 0, 1, 4, false},
  };
  uint64_t sequence = 0;
  for (const Step &s : steps) {
    SCOPED_TRACE(testing::Message() << "step (" << s.stage << ", " << s.done << "/" << s.total << ", " << s.flags
                                    << ")");
    size_t before = startup_events().size();
    seams->startup_sink(rt, s.stage, s.done, s.total, s.flags);
    std::vector<HostEvent> events = startup_events();
    // An accepted step gives exactly one event and a refused one gives none, so a refusal is
    // visible only through this count.
    ASSERT_EQ(events.size(), before + (s.accepted ? 1 : 0));
    if (!s.accepted) continue;
    const HostEvent &e = events.back();
    EXPECT_EQ(e.v[0], static_cast<uint64_t>(s.stage));
    EXPECT_EQ(e.v[1], s.done);
    EXPECT_EQ(e.v[2], s.total);
    EXPECT_EQ(e.v[3], s.flags);
    // Only accepted steps are numbered, so the host sees no gaps: the first row is refused, the
    // second gets 1 and the first frame gets 15.
    EXPECT_EQ(e.v[4], ++sequence);
  }
}

// A flush costs the runner time, so plain steps share one per 0.05 s, while begun and complete
// marks are shown at once. After the flush at 10.000, the step at 10.049 waits and the one at
// 10.051 flushes; the next plain one, 9 ms later, waits again.
TEST_F(NOTIFY_SUITE, StartupStepsFlushAtOnceForStageMarksAndOtherwiseAtMostEvery50ms) {
  RenPyRuntime *rt = started_runtime();
  struct Step {
    double clock;
    uint64_t done;
    uint32_t flags;
    bool flushes;
  } steps[] = {
      {10.000, 0, 4, true},   // begun
      {10.010, 1, 0, false},  // within 0.05 s of the last flush
      {10.049, 2, 0, false},
      {10.050, 2, 0, false},  // a refused repeat never flushes
      {10.051, 3, 0, true},   // 0.05 s passed
      {10.060, 4, 0, false},
      {10.060, 5, 8, true},   // complete
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(testing::Message() << "at " << s.clock << " done " << s.done);
    fake_bridge::set_clock(s.clock);
    // Taken for each step, so a flush is charged to the step that caused it.
    int drains = fake_bridge::drain_calls();
    seams->startup_sink(rt, 1, s.done, 10, s.flags);
    EXPECT_EQ(fake_bridge::drain_calls() - drains, s.flushes ? 1 : 0);
  }
}

TEST_F(NOTIFY_SUITE, FirstPlainStepFlushesWhenNoFlushHappenedYet) {
  RenPyRuntime *rt = started_runtime();
  // At clock 0 a last flush time that merely started as 0 would look like a flush just now and
  // hold this step back. Having had no flush yet must count as being due.
  fake_bridge::set_clock(0.0);
  int drains = fake_bridge::drain_calls();
  seams->startup_sink(rt, 1, 0, 10, 0);
  EXPECT_EQ(fake_bridge::drain_calls() - drains, 1);
  seams->startup_sink(rt, 1, 1, 10, 0);
  // Still 1: the clock has not moved since the flush before, so this plain step waits.
  EXPECT_EQ(fake_bridge::drain_calls() - drains, 1);
}

TEST_F(NOTIFY_SUITE, OnlyAnActiveRunnerOnTheMainThreadFlushes) {
  RenPyRuntime *rt = create_runtime();
  int drains = fake_bridge::drain_calls();
  // A begun mark would flush at once under a runner, so its absence alone explains that nothing is
  // drained.
  seams->startup_sink(rt, 1, 0, 1, 4);
  EXPECT_EQ(fake_bridge::drain_calls(), drains) << "flushed without a runner";
  seams->mark_runner_active(rt);
  // Now a runner is active but the call comes from another thread, where draining would run
  // main-thread tasks on the wrong thread.
  std::thread([&] { seams->startup_sink(rt, 1, 1, 1, 8); }).join();
  EXPECT_EQ(fake_bridge::drain_calls(), drains) << "flushed off the main thread";
  EXPECT_EQ(startup_events().size(), 2u) << "the steps themselves are accepted";
}

TEST_F(NOTIFY_SUITE, FlushDeliversPendingNotificationsBeforeDrainingAndRoutesNestedInput) {
  RenPyRuntime *rt = running_runtime();
  // The answers start at -1, a value none of the expected results has, so a task that never ran
  // cannot pass.
  struct Seen {
    size_t startup_delivered = 0;
    int input = -1, text = -1, wheel = -1, reset = -1;
  } seen;
  // post_main_task takes a plain function and a pointer, so the lambda cannot capture and gets
  // what it needs through this record.
  struct Context {
    const OVRenPyRuntimeApiV1 *api;
    CallbackRecorder *recorder;
    RenPyRuntime *rt;
    Seen *seen;
  } context{api, &recorder, rt, &seen};
  // A host task queued before the step; the flush runs it inside the runner.
  seams->host_bridge_client()->post_main_task(&context, [](void *arg) {
    auto *c = static_cast<Context *>(arg);
    // Read from inside the drain, so it shows what the host had received at the moment the queued
    // task ran.
    c->seen->startup_delivered = c->recorder->delivered_so_far().size();
    OVRenPyInputEventV1 key{};
    key.size = sizeof key;
    key.type = OV_RENPY_INPUT_KEY_DOWN;
    key.code = 4;
    c->seen->input = c->api->send_input(c->rt, &key);
    c->seen->text = c->api->send_text(c->rt, "a", 1);
    OVRenPyExtendedInputEventV1 ext{};
    ext.size = sizeof ext;
    ext.type = OV_RENPY_EXT_WHEEL;
    c->seen->wheel = c->api->send_extended_input(c->rt, &ext);
    ext.type = OV_RENPY_EXT_RESET_INPUT;
    c->seen->reset = c->api->send_extended_input(c->rt, &ext);
  });
  size_t before = recorder.events().size();
  seams->startup_sink(rt, 1, 0, 1, 4);
  // The count from before the step plus the step itself: the host sees the progress before its own
  // tasks run.
  EXPECT_EQ(seen.startup_delivered, before + 1) << "the drain ran before the step reached the host";
  // The flush only drains the queue: input in it is routed as anywhere else, never taken and lost.
  EXPECT_EQ(seen.input, OV_RENPY_STATUS_OK);
  EXPECT_EQ(seen.text, OV_RENPY_STATUS_OK);
  EXPECT_EQ(seen.wheel, OV_RENPY_STATUS_OK);
  EXPECT_EQ(seen.reset, 0);
  EXPECT_EQ(fake_backend::calls().send_input, 1);
  EXPECT_EQ(fake_backend::calls().send_text, 1);
  // The wheel and the reset both go through this call, which makes two.
  EXPECT_EQ(fake_backend::calls().send_extended_input, 2);
}

// A pointer-up that runs inside a flush releases the pointer: the next down is a new touch.
TEST_F(NOTIFY_SUITE, APointerUpInAFlushReleasesThePointer) {
  RenPyRuntime *rt = running_runtime();
  struct Context {
    const OVRenPyRuntimeApiV1 *api;
    RenPyRuntime *rt;
    int up = -1;
  } context{api, rt};
  // Builds a pointer event in the middle of the view; down and up differ only in their type.
  auto pointer = [](uint32_t type) {
    OVRenPyInputEventV1 e{};
    e.size = sizeof e;
    e.type = type;
    e.x = e.y = 0.5f;
    return e;
  };
  OVRenPyInputEventV1 down = pointer(OV_RENPY_INPUT_POINTER_DOWN);
  ASSERT_EQ(api->send_input(rt, &down), OV_RENPY_STATUS_OK);
  seams->host_bridge_client()->post_main_task(&context, [](void *arg) {
    auto *c = static_cast<Context *>(arg);
    OVRenPyInputEventV1 up{};
    up.size = sizeof up;
    up.type = OV_RENPY_INPUT_POINTER_UP;
    up.x = up.y = 0.5f;
    c->up = c->api->send_input(c->rt, &up);
  });
  // A begun mark flushes at once, so the queued pointer-up runs inside this call.
  seams->startup_sink(rt, 1, 0, 1, 4);
  EXPECT_EQ(context.up, OV_RENPY_STATUS_OK);
  // The first down and the up from the flush; the second down is sent only afterwards.
  EXPECT_EQ(fake_backend::calls().send_input, 2) << "the release reached the backend";
  EXPECT_EQ(api->send_input(rt, &down), OV_RENPY_STATUS_OK) << "the pointer was left held";
}

// Statuses 1 to 4 are known, 0 and 5 are refused. Status 1 carries counts: seen may not exceed
// total, and both must stay below 2^63. The other statuses are refused with counts other than 0,
// as (2, 1, 0) and (3, 0, 1) show.
TEST_F(NOTIFY_SUITE, GameProgressReportsAreCheckedAndNumbered) {
  RenPyRuntime *rt = running_runtime();
  // The first value that no longer fits a signed 64-bit integer; big - 1 is the largest count
  // accepted.
  const uint64_t big = UINT64_C(1) << 63;
  struct Report {
    uint32_t status;
    uint64_t seen, total;
    int answer;
  } reports[] = {
      {1, 5, 3, -1}, {2, 0, 0, 0}, {2, 1, 0, -1}, {1, 3, 5, 0},       {0, 0, 0, -1},
      {5, 0, 0, -1}, {4, 0, 0, 0}, {1, big, big, -1}, {1, big - 1, big - 1, 0}, {3, 0, 1, -1},
  };
  uint64_t sequence = 0;
  for (const Report &r : reports) {
    SCOPED_TRACE(testing::Message() << "(" << r.status << ", " << r.seen << ", " << r.total << ")");
    size_t before = recorder.events_of(HostEvent::kGameProgress).size();
    EXPECT_EQ(seams->progress_sink(rt, r.status, r.seen, r.total), r.answer);
    std::vector<HostEvent> events = recorder.events_of(HostEvent::kGameProgress);
    ASSERT_EQ(events.size(), before + (r.answer == 0 ? 1 : 0));
    if (r.answer != 0) continue;
    EXPECT_EQ(events.back().v[0], r.status);
    EXPECT_EQ(events.back().v[1], r.seen);
    EXPECT_EQ(events.back().v[2], r.total);
    // Refused reports use up no number, so the four accepted ones are 1 to 4.
    EXPECT_EQ(events.back().v[3], ++sequence);
  }
}

// The detail goes first at info level and the text last at error level, the reverse of the
// argument order. One flush follows for the pair, so the host has both lines even if the engine
// does not get much further.
TEST_F(NOTIFY_SUITE, ErrorReportLogsDetailThenTextAndFlushes) {
  RenPyRuntime *rt = running_runtime();
  int drains = fake_bridge::drain_calls();
  seams->exception_sink(rt, "the text", "the detail");
  EXPECT_EQ(fake_bridge::drain_calls() - drains, 1);
  std::vector<HostEvent> logs = recorder.events_of(HostEvent::kLog);
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[0].v[0], static_cast<uint64_t>(OV_RENPY_LOG_INFO));
  EXPECT_EQ(logs[0].text, "the detail");
  EXPECT_EQ(logs[1].v[0], static_cast<uint64_t>(OV_RENPY_LOG_ERROR));
  EXPECT_EQ(logs[1].text, "the text");
}

TEST_F(NOTIFY_SUITE, LastErrorIsCopiedPerThread) {
  EXPECT_STREQ(api->last_error(nullptr), "RenPyRuntime is null");
  RenPyRuntime *rt = create_runtime();
  // Makes the free fail, so the runtime still exists after destroy and has an error to read.
  fake_backend::results().unbind = 7;
  api->destroy(rt);  // the free stops and leaves its reason
  const char *mine = api->last_error(rt);
  EXPECT_STREQ(mine, "selected media backend teardown failed (7)");
  const char *theirs = nullptr;
  std::string theirs_text;
  std::thread([&] {
    theirs = api->last_error(rt);
    // Copied while the thread is alive, because its buffer may end with it. After the join only
    // the value of the pointer is compared; the text is read from the copy.
    theirs_text = theirs;
  }).join();
  EXPECT_NE(theirs, mine);
  EXPECT_EQ(theirs_text, mine);
}

TEST_F(NOTIFY_SUITE, InteractionStateChecksItsRecord) {
  RenPyRuntime *rt = running_runtime();
  OVRenPyInteractionStateV1 out;
  // Filled with a pattern so that the zeros checked below must have been written by the call.
  std::memset(&out, 0xAB, sizeof out);
  out.size = sizeof out;
  EXPECT_EQ(api->interaction_state(nullptr, &out), OV_RENPY_STATUS_INVALID);
  EXPECT_EQ(api->interaction_state(rt, nullptr), OV_RENPY_STATUS_INVALID);
  // One byte less than the smallest size accepted; the full size is put back before the call that
  // has to succeed.
  out.size = 31;
  EXPECT_EQ(api->interaction_state(rt, &out), OV_RENPY_STATUS_INVALID);
  out.size = sizeof out;
  int answer = -1;
  std::thread([&] { answer = api->interaction_state(rt, &out); }).join();
  EXPECT_EQ(answer, OV_RENPY_STATUS_OK);
  EXPECT_EQ(out.flags, 0u);
  EXPECT_EQ(out.change_count, 0u);
  EXPECT_EQ(out.skip_blocked_count, 0u);
  EXPECT_EQ(out.presented_frames, 0u);
  api->destroy(rt);
  // The runner is still active, so destroy has not freed the runtime and the pointer can be used,
  // but a destroyed runtime no longer gives out its state.
  EXPECT_EQ(api->interaction_state(rt, &out), OV_RENPY_STATUS_WRONG_STATE);
}

}  // namespace
