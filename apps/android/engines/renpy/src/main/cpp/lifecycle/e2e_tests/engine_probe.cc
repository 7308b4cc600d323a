/*
 * Drives a whole game session from the test thread and watches the engine from outside. The engine
 * is observed through log.txt, reread in full on each poll, so waiting for a line and collecting
 * input events both rest on the same line splitting. Work that must happen between the session's
 * own tasks goes through onEngine, which blocks until the engine thread has run it. The log wait
 * and the engine wait throw when their time runs out.
 */
#include "lifecycle/e2e_tests/engine_probe.h"

#include <chrono>
#include <future>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "ov_renpy/runtime_codes.h"
#include "testing/bridge_testing.h"
#include "testing/native_renpy_calls.h"

namespace e2e {

using bridge_test::GameSession;
using bridge_test::GameSetup;

namespace {

constexpr auto kLogPoll = std::chrono::milliseconds(2);
constexpr auto kLogWait = std::chrono::seconds(60);
constexpr auto kEngineWait = std::chrono::seconds(30);

std::string joined(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &line : lines) text += line + "\n";
  return text;
}

}  // namespace

std::vector<std::string> engineLog(const bridge_test::GameSession &session) {
  std::vector<std::string> lines;
  std::istringstream text(session.logFile("log.txt"));
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

void awaitEngineLine(const bridge_test::GameSession &session, const std::string &line, int occurrence) {
  const auto deadline = std::chrono::steady_clock::now() + kLogWait;
  for (;;) {
    const std::vector<std::string> lines = engineLog(session);
    int seen = 0;
    for (const std::string &entry : lines) seen += entry == line;
    // The count comes before the end and deadline checks, so a line already logged counts even
    // when the session has since completed.
    if (seen >= occurrence) return;
    const auto current = ov_renpy_bridge_testing_current_session();
    const bool ended = current != nullptr && current->completed.load();
    if (ended || std::chrono::steady_clock::now() > deadline)
      throw std::runtime_error("the engine never logged \"" + line + "\"" + (ended ? " before the session ended" : "") +
                               "; its log:\n" + joined(lines) + session.logFile("native-process.log"));
    std::this_thread::sleep_for(kLogPoll);
  }
}

void startReading(GameSession &session) {
  ASSERT_EQ(session.prepare(), "");
  session.startSdlMain();
  awaitEngineLine(session, "read: ready");
}

std::vector<std::string> inputEvents(const bridge_test::GameSession &session) {
  std::vector<std::string> events;
  for (const std::string &line : engineLog(session)) {
    // rfind with position 0 tests for a prefix only: lines starting with "event: window" are left
    // out, other "event: " lines are kept in log order.
    if (line.rfind("event: ", 0) == 0 && line.rfind("event: window", 0) != 0) events.push_back(line);
  }
  return events;
}

void onEngine(const std::function<void()> &work) {
  // Shared with the queued task, so a task that runs after the wait below has timed out still has
  // a live promise to set.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> ran = done->get_future();
  ov_renpy_bridge_testing_submit_to_engine([work, done](const std::shared_ptr<ov_bridge::Session> &) {
    work();
    done->set_value();
  });
  if (ran.wait_for(kEngineWait) != std::future_status::ready)
    throw std::runtime_error("the engine thread did not run the probe");
  ran.get();  // a dropped probe (the session had ended) breaks its promise
}

GameSetup game(std::vector<std::string> steps, const std::string &abi) {
  GameSetup setup;
  setup.abi = abi;
  setup.steps = std::move(steps);
  // The exit step goes last, after the caller's steps, and its code 0 is the answer finish expects
  // from SDL_main.
  setup.steps.push_back(R"({"do": "exit", "code": 0})");
  return setup;
}

void key(int scancode, int64_t time) {
  bridge_test::natives::input(OV_RENPY_INPUT_KEY_DOWN, 0, scancode, 0, 0.0f, 0.0f, time);
  bridge_test::natives::input(OV_RENPY_INPUT_KEY_UP, 0, scancode, 0, 0.0f, 0.0f, time + 1);
}

void finish(GameSession &session) {
  session.awaitCompletion();
  EXPECT_EQ(session.joinSdlMain(), 0) << session.logFile("log.txt");
}

}  // namespace e2e
