// Later sessions on the one interpreter of the process, through the whole stack on real SDL 2, for
// each Python 3 substrate: the same engine again, another game after one that changed what the
// whole process shares, catalog sets and the process's limit on them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ov_renpy/runtime_codes.h"
#include "testing/game_session_fixture.h"
#include "testing/native_renpy_calls.h"

namespace {

using bridge_test::GameSession;
using bridge_test::GameSetup;
namespace natives = bridge_test::natives;

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

const char kExit[] = R"({"do": "exit", "code": 0})";
const char kRender[] = R"({"do": "render"})";
const char kReadEvents[] = R"({"do": "read_events", "timeout": 0.05})";
const char kDeveloper = 16;

class ReusedInterpreterTest : public testing::TestWithParam<const char *> {
 protected:
  std::string abi() const { return GetParam(); }
  // The layer package of the ABI's own set.
  std::string ownLayer() const { return abi() == "cp312" ? "renpy.pygame" : "pygame_sdl2"; }
  std::string catalogSetId() const { return "renpy-" OV_CATALOG_PROVIDER_RELEASE "-" + abi() + "-android"; }

  GameSetup game(std::vector<std::string> steps, std::vector<std::pair<std::string, std::string>> files = {}) const {
    GameSetup setup;
    setup.abi = abi();
    setup.steps = std::move(steps);
    setup.gameFiles = std::move(files);
    return setup;
  }

  // Plays the session; expects it finished cleanly and answers its log.txt.
  static std::string playClean(GameSession &session) {
    EXPECT_EQ(session.play(), 0) << session.snapshots().back().json;
    EXPECT_EQ(session.snapshots().back().state, OV_RENPY_STATE_FINISHED) << session.snapshots().back().json;
    return session.logFile("log.txt");
  }
};

// The engine reaches its compiled modules through its packages, on every later run: the render
// core's C state carries on (one module object, initialised once) while it sees each run's own
// engine configuration.
TEST_P(ReusedInterpreterTest, LaterRunsOnOneEngineReachTheCompiledModulesThroughTheirPackages) {
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    GameSetup setup = game({kRender, kReadEvents, kExit});
    setup.configFlags = run == 2 ? kDeveloper : 0;
    GameSession session(setup);
    const std::string log = playClean(session);
    EXPECT_TRUE(contains(log, "engine: core=renpy.display.render layer=" + ownLayer())) << log;
    EXPECT_TRUE(contains(log, "display: package=" + ownLayer() + " driver=offscreen")) << log;
    const std::string developer = run == 2 ? "True" : "False";
    EXPECT_TRUE(contains(log, "render: area=12 created=" + std::to_string(run) + " developer=" + developer +
                                  " scale=2.0"))
        << log;
  }
}

// Game A changes what every game of the process would share; game B starts from what the first
// game of the process found, and its temporary files land in its own container.
const char kStateProbe[] = R"(init 0 python hide:
    import gc, json, os, signal, sys, tempfile
    from renpy import log
    umask = os.umask(0o022)
    os.umask(umask)
    log.write("state: cwd=%s umask=%o gc=%s enabled=%s limit=%d usr1=%s dumps=%s own_tmp=%s" % (
        os.getcwd(), umask, gc.get_threshold(), gc.isenabled(), sys.getrecursionlimit(),
        signal.getsignal(signal.SIGUSR1), json.dumps({"a": 1}),
        os.path.dirname(tempfile.mkstemp()[1]) == os.environ["TMPDIR"]))
)";
const char kStateChanges[] = R"(init 1 python hide:
    import gc, json, os, signal, sys, tempfile
    os.chdir(sys.argv[1])
    tempfile.tempdir = os.environ["TMPDIR"]
    os.umask(0o077)
    gc.set_threshold(5, 6, 7)
    gc.disable()
    sys.setrecursionlimit(sys.getrecursionlimit() + 123)
    signal.signal(signal.SIGUSR1, lambda number, frame: None)
    json.dumps = lambda *args, **kwargs: "patched"
    sys.addaudithook(lambda event, args: None)
)";

std::vector<std::string> stateLines(const std::string &log) {
  std::vector<std::string> lines;
  for (size_t at = log.find("state: "); at != std::string::npos; at = log.find("state: ", at + 1))
    lines.push_back(log.substr(at, log.find('\n', at) - at));
  return lines;
}

TEST_P(ReusedInterpreterTest, AGameAfterOneThatChangedProcessStateSeesNoneOfIt) {
  GameSession first(game({kExit}, {{"probe.rpy", kStateProbe}}));
  const std::vector<std::string> found = stateLines(playClean(first));
  ASSERT_EQ(found.size(), 1u);
  ASSERT_TRUE(contains(found[0], "own_tmp=True")) << found[0];

  GameSession changing(game({kExit}, {{"probe.rpy", kStateProbe}, {"zchanges.rpy", kStateChanges}}));
  playClean(changing);
  EXPECT_TRUE(contains(changing.logFile("native-process.log"), "the game added an audit hook"));

  // B looks before and after its own init blocks ran (the second probe runs last).
  std::string lateProbe = kStateProbe;
  lateProbe.replace(lateProbe.find("init 0"), 6, "init 9");
  GameSession after(game({kExit}, {{"probe.rpy", kStateProbe}, {"zprobe.rpy", lateProbe}}));
  const std::string log = playClean(after);
  EXPECT_EQ(stateLines(log), std::vector<std::string>(2, found[0])) << log;
}

// A game that replaces a builtin cleanup uses leaves the process usable.
TEST_P(ReusedInterpreterTest, AReplacedBuiltinDoesNotStopCleanupOrLaterGames) {
  GameSession replacing(game({kExit}, {{"builtins.rpy", R"(init 0 python hide:
    import builtins
    def sorted(*args, **kwargs):
        raise RuntimeError('the game sorts nothing')
    builtins.sorted = sorted
)"}}));
  playClean(replacing);
  GameSession after(game({R"({"do": "log", "text": "after the replaced builtin"})", kExit},
                         {{"check.rpy", R"(init 0 python hide:
    from renpy import log
    log.write('sorted: %s' % sorted([2, 1]))
)"}}));
  const std::string log = playClean(after);
  EXPECT_TRUE(contains(log, "sorted: [1, 2]")) << log;
}

// Engine code on a worker thread that tries a compiled module not loaded yet sees the ImportError
// of a missing module (the set answers only on its owner thread), and the owner still imports it.
TEST_P(ReusedInterpreterTest, AWorkerThreadSeesAMissingCompiledModuleAsAnImportError) {
  GameSession session(game({kExit}, {{"worker.rpy", R"(init 0 python hide:
    import threading
    from renpy import log
    seen = []
    def worker():
        try:
            import renpy.display.accelerator
            seen.append('imported')
        except ImportError:
            seen.append('ImportError')
    thread = threading.Thread(target=worker)
    thread.start()
    thread.join()
    import renpy.display.accelerator
    log.write('worker: %s owner: %s' % (seen[0], renpy.display.accelerator.__name__))
)"}}));
  const std::string log = playClean(session);
  EXPECT_TRUE(contains(log, "worker: ImportError owner: renpy.display.accelerator")) << log;
}

// The host hands out canonical paths; a game root that passes through a link still plays its
// managed videos.
TEST_P(ReusedInterpreterTest, AManagedVideoPlaysUnderAGameRootThatIsALink) {
  GameSetup setup = game({kExit}, {{"clip.webm", std::string(64, 'v')},
                                   {"video.rpy", R"(init 0 python hide:
    import os, sys, _ov_renpy_platform
    from renpy import log
    path = os.path.join(sys.argv[1], 'clip.webm')
    try:
        log.write('video: %s handle=%d' % (path, _ov_renpy_platform.video_create(path, -1, -1)))
    except OSError as error:
        log.write('video: %s errno=%d' % (path, error.errno))
)"}});
  setup.linkedGameRoot = true;
  GameSession session(setup);
  const std::string log = playClean(session);
  EXPECT_TRUE(contains(log, " handle=")) << log;
  EXPECT_FALSE(contains(log, "linked-game")) << "the engine was handed the link, not the canonical root: " << log;
}

// A catalog set plays whole sessions: its compiled modules (Cython, from the provider) come back
// to the second session through its packages, initialised once.
TEST_P(ReusedInterpreterTest, ACatalogSetPlaysLaterSessionsOnItsCompiledModules) {
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    GameSetup setup = game({kRender, kReadEvents, kExit});
    setup.setId = catalogSetId();
    setup.configFlags = run == 2 ? kDeveloper : 0;
    GameSession session(setup);
    const std::string log = playClean(session);
    EXPECT_TRUE(contains(log, "display: package=renpy.pygame driver=offscreen")) << log;
    EXPECT_TRUE(contains(log, "render: area=12 created=" + std::to_string(run) + " developer=" +
                                  (run == 2 ? "True" : "False")))
        << log;
  }
}

// The stand-in providers' own modules, single- and multi-phase, through a whole session and the
// next: created and executed once in the process, reached through the package.
TEST_P(ReusedInterpreterTest, AFixtureProviderSetBindsAndItsModulesImport) {
  const std::string setId = abi() == "cp312" ? "renpy-9.0.1-cp312-android" : "renpy-8.5.4-cp39-android";
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    GameSetup setup = game({kExit}, {{"fixture.rpy", R"(init 0 python hide:
    import renpy.fixture_audio, renpy.fixture_display
    import renpy
    from renpy import log
    log.write('fixture: %s %s' % (renpy.fixture_display.provider, sorted(renpy.fixture_audio.counts().items())))
)"}});
    setup.setId = setId;
    GameSession session(setup);
    const std::string log = playClean(session);
    EXPECT_TRUE(contains(log, "fixture: catalog " + abi() +
                                  " [('audio_inits', 1), ('display_execs', 1), ('display_inits', 1)]"))
        << log;
  }
}

// Once the interpreter holds one set's compiled-module table, another set is neither offered nor
// bound, and the refusal says why.
TEST_P(ReusedInterpreterTest, ACatalogSetIsNoLongerOfferedOnceAnotherSetsTableIsRegistered) {
  auto offered = [this] {
    return natives::supportsCatalogPayload(abi(), catalogSetId(), std::string(OV_CATALOG_PROVIDER_RELEASE),
                                           std::vector<bridge_test::JavaText>{std::string("renpy.display.render")},
                                           std::vector<bridge_test::JavaText>{std::string("media-backend-sdl2")});
  };
  bridge_test::loadBridge();
  EXPECT_TRUE(offered()) << "a fresh process serves the catalog set";
  GameSession own(game({kExit}));
  playClean(own);
  EXPECT_FALSE(offered());

  GameSetup setup = game({kExit});
  setup.setId = catalogSetId();
  GameSession refused(setup);
  EXPECT_EQ(refused.play(), 1);
  EXPECT_EQ(refused.snapshots().back().error, "Failed to bind Ren'Py native module set.");
  const std::string processLog = refused.logFile("native-process.log");
  EXPECT_TRUE(contains(processLog, "cannot be bound in this process: the interpreter holds the compiled-module table of " +
                                       bridge_test::ownSetId(abi())))
      << processLog;
}

// A bootstrap that fails on compiled modules an earlier session initialised says so, and the
// process log says what helps.
TEST_P(ReusedInterpreterTest, ABootstrapFailureAfterReusedCompiledModulesNamesThem) {
  const char kNote[] = "the engine's compiled modules were initialised by an earlier session of this process";
  GameSession first(game({kRender, R"({"do": "raise", "message": "a first failure"})"}));
  EXPECT_EQ(first.play(), 1);
  EXPECT_FALSE(contains(first.snapshots().back().error, kNote)) << "nothing was reused yet";

  GameSession failing(game({kRender, R"({"do": "raise", "message": "engine state from the first session"})"}));
  EXPECT_EQ(failing.play(), 1);
  const std::string error = failing.snapshots().back().error;
  EXPECT_TRUE(contains(error, "engine state from the first session")) << error;
  EXPECT_TRUE(contains(error, kNote)) << error;
  EXPECT_TRUE(contains(failing.logFile("native-process.log"), "may need a new process")) << error;
}

INSTANTIATE_TEST_SUITE_P(Substrates, ReusedInterpreterTest, testing::Values("cp312", "cp39"),
                         [](const testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

}  // namespace
