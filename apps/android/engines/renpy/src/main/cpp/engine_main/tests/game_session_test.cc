// Whole game sessions from Java through SDL_main, the substrate, the interpreter and the stand-in
// engine on real SDL 2, for each Python 3 substrate.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "ov_renpy/runtime_codes.h"
#include "testing/game_session_fixture.h"
#include "testing/native_renpy_calls.h"

namespace {

using bridge_test::GameSession;
using bridge_test::GameSetup;
using bridge_test::Snapshot;
namespace natives = bridge_test::natives;

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

const char kTapWait[] = R"({"do": "wait_tap", "width": 320, "height": 200, "timeout": 20})";

GameSetup game(const std::string &abi, std::vector<std::string> steps) {
  GameSetup setup;
  setup.abi = abi;
  setup.steps = std::move(steps);
  return setup;
}

class GameSessionTest : public testing::TestWithParam<const char *> {
 protected:
  std::string abi() const { return GetParam(); }
};

// Reads a Session's status fields as the snapshot would.
struct StatusView {
  int32_t state;
  uint32_t stage, stageFlags;
};
StatusView statusOf(ov_bridge::Session &session) {
  std::lock_guard<std::mutex> lock(session.statusMutex);
  return StatusView{session.state, session.stage, session.stageFlags};
}

TEST_P(GameSessionTest, AGamePlaysFromPrepareToTheFinishedState) {
  GameSession session(game(abi(), {R"({"do": "log", "text": "game: begins"})", R"({"do": "startup"})",
                                   R"({"do": "progress", "seen": 1, "total": 4})",
                                   R"({"do": "progress", "seen": 4, "total": 4})",
                                   R"({"do": "log", "text": "game: ends"})", R"({"do": "exit", "code": 0})"}));
  ASSERT_EQ(session.prepare(), "");
  const Snapshot prepared = bridge_test::takeSnapshot();
  EXPECT_EQ(prepared.state, OV_RENPY_STATE_CREATED);
  EXPECT_FALSE(prepared.started);
  EXPECT_EQ(prepared.pythonAbi, abi());

  // The probe runs on the engine thread ahead of the runner (state 2) and at every start-up flush,
  // when everything the runtime posted has reached the Session. It holds the engine in state 2 and
  // then in state 3 until the snapshot has shown each, and notes the stages as they pass.
  bridge_test::Gate sawStarting, sawRunning;
  bool heldStarting = false, heldRunning = false, gatesOpened = true;
  std::vector<StatusView> flushes;
  bridge_test::probeEngineThread([&](ov_bridge::Session &s) {
    const StatusView now = statusOf(s);
    flushes.push_back(now);
    if (!heldStarting) {
      heldStarting = true;
      gatesOpened = sawStarting.waitOpen(60) && gatesOpened;
    } else if (!heldRunning && now.state == OV_RENPY_STATE_RUNNING) {
      heldRunning = true;
      gatesOpened = sawRunning.waitOpen(60) && gatesOpened;
    }
  });
  session.startSdlMain();
  session.awaitCompletion([&](const Snapshot &s) {
    if (s.state == OV_RENPY_STATE_STARTING) sawStarting.open();
    if (s.state == OV_RENPY_STATE_RUNNING) sawRunning.open();
  });
  EXPECT_EQ(session.joinSdlMain(), 0);
  EXPECT_TRUE(gatesOpened);

  const Snapshot &last = session.snapshots().back();
  EXPECT_EQ(session.states(), (std::vector<int64_t>{1, 2, 3, 6})) << last.json;
  EXPECT_TRUE(last.started && last.completed);
  EXPECT_EQ(last.reason, 0);
  EXPECT_EQ(last.error, "");
  // Every start-up stage, the runner's (1-3) and the engine's (4-13), in order, up to the first
  // frame.
  std::vector<uint32_t> stages;
  for (const StatusView &f : flushes) {
    if (f.stage != 0 && (stages.empty() || stages.back() != f.stage)) stages.push_back(f.stage);
  }
  EXPECT_EQ(stages, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
  EXPECT_EQ(last.stage, 13u);
  EXPECT_EQ(last.stageFlags, uint64_t{OV_RENPY_STARTUP_COMPLETE | OV_RENPY_STARTUP_FIRST_FRAME});
  EXPECT_TRUE(last.firstFrame);
  EXPECT_EQ(last.progressStatus, 1u);
  EXPECT_EQ(last.seen, 4u);
  EXPECT_EQ(last.total, 4u);
  EXPECT_EQ(last.progressSequence, 2u);

  const std::string log = session.logFile("log.txt");
  EXPECT_TRUE(contains(log, "game: begins")) << log;
  EXPECT_TRUE(contains(log, "game: ends")) << log;
  const std::string processLog = session.logFile("native-process.log");
  EXPECT_TRUE(contains(processLog, "SDL_main entered")) << processLog;
  EXPECT_TRUE(contains(processLog, "interpreter returned state=6 err=(none)")) << processLog;
}

// The runtime counts presented frames only while it lives; the snapshot after the session keeps the
// last count instead of falling back to 0.
TEST_P(GameSessionTest, TheFramesPresentedOutliveTheRuntime) {
  GameSession session(game(abi(), {R"({"do": "startup"})", R"({"do": "viewport", "values": [640, 360, 0, 0, 640, 360]})",
                                   R"({"do": "viewport", "values": [640, 360, 0, 0, 640, 360]})",
                                   R"({"do": "exit", "code": 0})"}));
  ASSERT_EQ(session.play(), 0);
  const Snapshot after = bridge_test::takeSnapshot();
  EXPECT_TRUE(after.completed);
  EXPECT_EQ(after.presentedFrames, 2u) << after.json;
}

struct FailureCase {
  const char *name;
  std::vector<std::string> steps;
  const char *setId;  // nullptr: the ABI's own
  const char *variant;
  const char *errorStart;
  const char *errorPart;  // also somewhere in the error
  const char *logPart;    // among the snapshots' log lines, or nullptr
};

// Failures end the session in state 5 with the cause in the snapshot; none of them leaves the set
// bound or the runtime slot taken, so a good game plays after all of them.
TEST_P(GameSessionTest, FailuresReachTheSnapshotAndTheNextGamePlays) {
  const std::string ownSet = bridge_test::ownSetId(abi());
  const std::string unknownSet = "renpy-9.9.9-" + abi() + "-android";
  const FailureCase cases[] = {
      {"the engine raises",
       {R"({"do": "startup"})", R"({"do": "raise", "message": "scripted engine failure"})"},
       nullptr,
       "large pc",
       "Ren'Py execution failed (status=6, primary_stage=bootstrap",
       "scripted engine failure",
       nullptr},
      {"an uncaught-exception traceback",
       {R"({"do": "traceback", "text": "I'm sorry, but an uncaught exception occurred.\nWhile running game code\n"})",
        R"({"do": "exit", "code": 0})"},
       nullptr,
       "large pc",
       "Ren'Py reported an uncaught script exception. See traceback in logs.",
       "",
       "While running game code"},
      {"a set the substrate does not know",
       {R"({"do": "exit", "code": 0})"},
       unknownSet.c_str(),
       "large pc",
       "Native module set descriptor is unavailable.",
       "",
       nullptr},
      {"create refuses the variant",
       {R"({"do": "exit", "code": 0})"},
       nullptr,
       "large pc!",
       "Failed to create Ren'Py runtime (status=",
       "",
       nullptr},
  };
  for (const FailureCase &c : cases) {
    SCOPED_TRACE(c.name);
    GameSetup setup = game(abi(), c.steps);
    setup.setId = c.setId != nullptr ? c.setId : ownSet;
    setup.variant = c.variant;
    GameSession session(setup);
    EXPECT_EQ(session.play(), 1);
    const Snapshot &last = session.snapshots().back();
    EXPECT_EQ(last.state, OV_RENPY_STATE_FAILED) << last.json;
    EXPECT_EQ(last.reason, 6);
    EXPECT_EQ(last.error.rfind(c.errorStart, 0), 0u) << last.error;
    EXPECT_TRUE(contains(last.error, c.errorPart)) << last.error;
    if (c.logPart != nullptr) {
      EXPECT_TRUE(session.logged(c.logPart)) << last.json;
    }
  }

  GameSession after(game(abi(), {R"({"do": "log", "text": "after the failures"})", R"({"do": "exit", "code": 0})"}));
  EXPECT_EQ(after.play(), 0);
  EXPECT_EQ(after.snapshots().back().state, OV_RENPY_STATE_FINISHED) << after.snapshots().back().json;
  EXPECT_TRUE(contains(after.logFile("log.txt"), "after the failures"));
}

TEST_P(GameSessionTest, AStopBeforeSdlMainStartsNothingAndTheNextGamePlays) {
  GameSession stopped(game(abi(), {R"({"do": "log", "text": "engine ran"})", R"({"do": "exit", "code": 0})"}));
  ASSERT_EQ(stopped.prepare(), "");
  natives::stop();
  stopped.startSdlMain();
  stopped.awaitCompletion();
  EXPECT_EQ(stopped.joinSdlMain(), 0);
  EXPECT_EQ(stopped.states(), (std::vector<int64_t>{1}));
  EXPECT_TRUE(contains(stopped.logFile("native-process.log"), "interpreter returned state=1 err=(none)"));
  EXPECT_FALSE(contains(stopped.logFile("log.txt"), "engine ran"));

  GameSession next(game(abi(), {R"({"do": "exit", "code": 0})"}));
  EXPECT_EQ(next.play(), 0);
  EXPECT_EQ(next.states().back(), OV_RENPY_STATE_FINISHED);
}

// Game code can make a FIFO where SDL_main looks for traceback.txt; it counts as no file, the
// session ends as it would without it, and the next game plays.
TEST_P(GameSessionTest, AFifoNamedTracebackBlocksNothing) {
  GameSession session(game(abi(), {R"({"do": "startup"})", R"({"do": "exit", "code": 0})"}));
  ASSERT_EQ(mkfifo((session.root(5) + "/traceback.txt").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((session.root(1) + "/traceback.txt").c_str(), 0600), 0);
  EXPECT_EQ(session.play(), 0);
  EXPECT_EQ(session.states().back(), OV_RENPY_STATE_FINISHED);

  GameSession next(game(abi(), {R"({"do": "log", "text": "game: second"})", R"({"do": "exit", "code": 0})"}));
  EXPECT_EQ(next.play(), 0);
  EXPECT_EQ(next.states().back(), OV_RENPY_STATE_FINISHED);
  EXPECT_TRUE(contains(next.logFile("log.txt"), "game: second"));
}

TEST_P(GameSessionTest, AStopWhileTheGameWaitsEndsItCleanly) {
  GameSession session(game(abi(), {R"({"do": "startup"})", kTapWait, R"({"do": "log", "text": "after the wait"})",
                                   R"({"do": "exit", "code": 0})"}));
  ASSERT_EQ(session.prepare(), "");
  session.startSdlMain();
  bool stopped = false;
  session.awaitCompletion([&](const Snapshot &s) {
    if (!stopped && s.state == OV_RENPY_STATE_RUNNING && s.firstFrame) {
      stopped = true;
      natives::stop();
    }
  });
  EXPECT_EQ(session.joinSdlMain(), 0);
  // State 4 lasts only until the engine sees the stop, too short to be seen by polling.
  EXPECT_EQ(session.states().back(), OV_RENPY_STATE_FINISHED) << session.snapshots().back().json;
  EXPECT_EQ(session.snapshots().back().reason, 0);
  const std::string log = session.logFile("log.txt");
  EXPECT_TRUE(contains(log, "host stop: ending the game")) << log;
  EXPECT_FALSE(contains(log, "after the wait")) << log;
}

// A real engine drops the events it finds before its first frame, the quit event of a stop among
// them, and hears of a stop only through that event: one stop() during start-up still ends it.
TEST_P(GameSessionTest, OneStopDuringStartUpEndsAnEngineThatDiscardsItsEarlyEvents) {
  GameSession session(game(abi(), {R"({"do": "read_events", "timeout": 0.01, "host_actions": false})",
                                   R"({"do": "startup", "last": 12})",
                                   R"({"do": "busy", "seconds": 3, "host_actions": false})",
                                   R"({"do": "discard_events"})", R"({"do": "startup", "first": 13})",
                                   R"({"do": "read_events", "timeout": 10, "host_actions": false})",
                                   R"({"do": "log", "text": "game: went on"})", R"({"do": "exit", "code": 0})"}));
  ASSERT_EQ(session.prepare(), "");
  session.startSdlMain();
  const bool stopped = session.awaitCompletionStoppingInStartUpStage(12);
  EXPECT_EQ(session.joinSdlMain(), 0);
  ASSERT_TRUE(stopped);
  EXPECT_EQ(session.states().back(), OV_RENPY_STATE_FINISHED) << session.snapshots().back().json;
  const std::string log = session.logFile("log.txt");
  EXPECT_TRUE(contains(log, "discard: ")) << log;
  EXPECT_TRUE(contains(log, "host stop: quit event")) << log;
  EXPECT_FALSE(contains(log, "game: went on")) << log;
}

// Logs, from inside the engine, a count kept in the interpreter across sessions, the session
// module, the control module serving this engine (the one whose last lifecycle call began this
// session; a parked one ends with its suspension), how many there are, the engine's root and the
// lifecycle calls the serving one saw.
const char kProbeScript[] = R"(init 0 python hide:
    import gc
    import sys
    import types
    import renpy
    from renpy import log
    sys._ov_probe_sessions = getattr(sys, "_ov_probe_sessions", 0) + 1
    hosts = [m for m in gc.get_objects() if isinstance(m, types.ModuleType) and m.__name__ == "_ov_renpy_host"]
    serving = [m for m in hosts if m._OV_LIFECYCLE_CALLS[-1][0] == "begin_real_session"]
    session_module = [name for name in sys.modules if name.startswith("_ov_renpy_session_")]
    log.write("probe: session=%d module=%s hosts=%d host=%x engine=%s calls=%s" % (
        sys._ov_probe_sessions, ",".join(session_module), len(hosts), id(serving[0]), renpy.__file__,
        ",".join(call[0] for call in serving[0]._OV_LIFECYCLE_CALLS)))
)";

std::string probeLine(const GameSession &session) {
  const std::string log = session.logFile("log.txt");
  const size_t at = log.find("probe: ");
  return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
}

std::string field(const std::string &line, const std::string &name) {
  const size_t at = line.find(" " + name + "=");
  if (at == std::string::npos) return std::string();
  const size_t start = at + name.size() + 2;
  return line.substr(start, line.find(' ', start) - start);
}

TEST_P(GameSessionTest, LaterSessionsReuseTheInterpreterAndAnotherEngineParksTheFirst) {
  bridge_test::TempDir engines;
  const std::string otherEngine = bridge_test::copyStandInEngine(engines.path());
  const std::string engineRoots[] = {bridge_test::standInEngineRoot(), otherEngine,
                                     bridge_test::standInEngineRoot(), bridge_test::standInEngineRoot()};
  std::vector<std::string> probes;
  for (const std::string &engineRoot : engineRoots) {
    SCOPED_TRACE(engineRoot);
    GameSetup setup = game(abi(), {R"({"do": "startup"})", R"({"do": "exit", "code": 0})"});
    setup.gameFiles = {{"probe.rpy", kProbeScript}};
    setup.engineRoot = engineRoot;
    GameSession session(setup);
    EXPECT_EQ(session.play(), 0) << session.snapshots().back().json;
    EXPECT_EQ(session.snapshots().back().state, OV_RENPY_STATE_FINISHED);
    EXPECT_TRUE(session.snapshots().back().firstFrame);
    probes.push_back(probeLine(session));
  }
  ASSERT_EQ(probes.size(), 4u);
  for (size_t i = 0; i < probes.size(); ++i) {
    EXPECT_EQ(field(probes[i], "session"), std::to_string(i + 1)) << probes[i];
    EXPECT_EQ(field(probes[i], "module"), "_ov_renpy_session_" + std::to_string(i + 1)) << probes[i];
    EXPECT_EQ(field(probes[i], "hosts"), i == 0 ? "1" : "2") << probes[i];
    EXPECT_EQ(field(probes[i], "engine").rfind(engineRoots[i], 0), 0u) << probes[i];
  }
  // The second engine gets a control module of its own; the first one's was parked and comes back
  // with what it had seen, and stays for the next session on the same engine.
  EXPECT_NE(field(probes[1], "host"), field(probes[0], "host"));
  EXPECT_EQ(field(probes[2], "host"), field(probes[0], "host"));
  EXPECT_EQ(field(probes[3], "host"), field(probes[0], "host"));
  EXPECT_EQ(field(probes[1], "calls"), "begin_real_session") << probes[1];
  EXPECT_EQ(field(probes[2], "calls"),
            "begin_real_session,cleanup,suspend_engine_graph,resume_engine_graph,begin_real_session")
      << probes[2];
  EXPECT_EQ(field(probes[3], "calls"),
            "begin_real_session,cleanup,suspend_engine_graph,resume_engine_graph,begin_real_session,cleanup,"
            "begin_real_session")
      << probes[3];
}

std::string fileBytes(const char *path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A line of Latin and Hebrew drawn as the engine's text layer draws it here: the host's bidi puts
// it in visual order, and the host's shaper draws it in the game's font, the Hebrew letters, which
// that font lacks, in the game's fallback font.
TEST_P(GameSessionTest, TheEngineDrawsTextWithTheHostShaperAndTheGameFonts) {
  GameSetup setup = game(abi(), {R"({"do": "shape_text", "font": "serif.ttf", "fallback": "sans.ttf",
                                     "text": "abc \u05e9\u05dc\u05d5\u05dd", "language": "he"})",
                                 R"({"do": "exit", "code": 0})"});
  setup.gameFiles = {{"serif.ttf", fileBytes(OV_TEST_DEJAVU_SERIF)}, {"sans.ttf", fileBytes(OV_TEST_DEJAVU_SANS)}};
  ASSERT_GT(setup.gameFiles[0].second.size(), 1000u);
  GameSession session(setup);
  EXPECT_EQ(session.play(), 0) << session.snapshots().back().json;
  EXPECT_EQ(session.snapshots().back().state, OV_RENPY_STATE_FINISHED) << session.snapshots().back().json;
  const std::string log = session.logFile("log.txt");
  EXPECT_TRUE(contains(log, "text: glyphs=8 inked=7 notdef=0 fallback=4 rtl=0 sources=0,1,2,3,7,6,5,4")) << log;
}

INSTANTIATE_TEST_SUITE_P(Substrates, GameSessionTest, testing::Values("cp312", "cp39"),
                         [](const testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

}  // namespace
