// testing/game_session_fixture.h: whole game sessions through the real JVM, as the application and
// SDL's activity run them. The ten roots lie under a fresh session directory: root 0 a game
// directory written from the test's ovscript.json steps, root 2 the stand-in engine, root 7 the
// staged Python home of the ABI, root 8 the build's library directory, root 9 the stand-in
// adapters. NativeRenPy.prepare (or prepareWithSubstrate) is called through JNI, SDL_main runs on
// the process's one SDL thread through SdlMainThread's native half, and the snapshot is polled
// until the session has completed.
//
// The binary needs SDL_AUDIODRIVER set before the bridge loads (dummy) and a video driver that
// works headless (offscreen or dummy); link bridge_game_session_fixture after OV_SDL_ACTIVITY_FIRST
// (ov_add_game_session_gtest does both), so that the stand-in activity's window focus reaches
// SDL's focus queries. The interpreter and the substrate are process-wide: sessions of one test
// case share them, as the application's do.
#ifndef OV_BRIDGE_GAME_SESSION_FIXTURE_H
#define OV_BRIDGE_GAME_SESSION_FIXTURE_H

#include <jni.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "testing/bridge_test_support.h"

namespace bridge_test {

// One snapshot as Java read it, with its fields picked out (absent fields stay 0 or empty).
struct Snapshot {
  std::string json;
  int64_t state = 0;
  int64_t reason = 0;
  std::string pythonAbi;
  bool started = false;
  bool completed = false;
  uint64_t interaction = 0;
  uint64_t stage = 0, stageDone = 0, stageTotal = 0, stageFlags = 0, stageSequence = 0;
  bool firstFrame = false;
  uint64_t presentedFrames = 0;
  uint64_t progressStatus = 0, progressSequence = 0, seen = 0, total = 0;
  std::string error;
  std::vector<std::string> logs;  // the lines this snapshot took out of the ring

  static Snapshot parse(const std::string &json);
};

// NativeRenPy.snapshot() through JNI, parsed.
Snapshot takeSnapshot();

// What one session plays and how it is prepared.
struct GameSetup {
  std::string abi = "cp312";       // the substrate, its Python home and its own set
  std::vector<std::string> steps;  // ovscript.json steps, each a JSON object
  // Further files of the game directory: {name, content}, e.g. an .rpy with an init python block.
  std::vector<std::pair<std::string, std::string>> gameFiles;
  std::string setId;               // empty: the ABI's own set
  bool withSubstrate = true;       // prepareWithSubstrate naming abi, else prepare
  std::string engineRoot;          // empty: the stand-in engine of the ABI's generation
  bool linkedGameRoot = false;     // root 0 handed over as a symbolic link to the game directory
  int32_t configFlags = 0;
  int32_t platformBits = 0;
  std::string features = "https";
  std::string variant = "large pc";
};

// The stand-in engine, the staged Python home of an ABI, the build's library directory.
std::string standInEngineRoot();
// The stand-in 7.x engine of Python 2.7 sessions (the engine root of abi "cp27" by default).
std::string standInEnginePy27Root();
std::string pythonHomeRoot(const std::string &abi);
std::string engineLibraryRoot();
// Where sessions open their substrate: the build's library directory unless a test names another
// (the test variants with their seams); for the rest of the process.
void useSubstrateDirectory(const std::string &dir);
std::string ownSetId(const std::string &abi);

// A copy of the stand-in engine under dir (another engine root with the same engine).
std::string copyStandInEngine(const std::string &dir);

// SDL's activity re-created in the same process: the next SDL_main runs on a new SDL thread, and
// the current one ends once it has returned from what it was asked to run (the interpreter then
// passes to the new thread).
void moveToNewSdlThread();

// SDL_main on the process's SDL thread, through the native half of SdlMainThread, the stand-in
// activity; started by the constructor. The thread is made on first use and kept, as an activity
// that keeps its SDL thread does, until moveToNewSdlThread.
class SdlMainThreadRun {
 public:
  SdlMainThreadRun();
  SdlMainThreadRun(const SdlMainThreadRun &) = delete;
  SdlMainThreadRun &operator=(const SdlMainThreadRun &) = delete;
  // SDL_main's result; throws when it did not return within timeoutMillis.
  int join(int64_t timeoutMillis = 60000);

 private:
  std::shared_future<int> result_;
};

// One session: its roots (made by the constructor, removed with the object), the prepare, the
// SDL thread and the snapshots seen. Call from one test thread.
class GameSession {
 public:
  explicit GameSession(GameSetup setup);
  ~GameSession();
  GameSession(const GameSession &) = delete;
  GameSession &operator=(const GameSession &) = delete;

  const std::vector<std::string> &roots() const { return roots_; }
  const std::string &root(unsigned index) const { return roots_.at(index); }
  const GameSetup &setup() const { return setup_; }

  // The prepare native; "" when it returned without an exception, else the exception's text.
  // Standard output and error go to the session's native-process.log from here until SDL_main
  // has returned (join or play), as on the device; then the test's own are put back.
  std::string prepare();
  // Gives the stand-in activity's window focus, then starts SDL_main.
  void startSdlMain();
  // Polls the snapshot every few milliseconds until it says completed, keeping each one that
  // differs from the one before and handing it to each (on this thread) as it arrives. The limit
  // is a safety net only: past it the test fails with what was seen.
  const std::vector<Snapshot> &awaitCompletion(const std::function<void(const Snapshot &)> &each = nullptr,
                                               double safetySeconds = 120);
  // awaitCompletion, calling the stop native once, the first time a snapshot shows the engine in
  // start-up stage `stage`; true when it did.
  bool awaitCompletionStoppingInStartUpStage(uint64_t stage);
  int joinSdlMain();
  // prepare, startSdlMain, awaitCompletion and joinSdlMain; SDL_main's result.
  int play(const std::function<void(const Snapshot &)> &each = nullptr);

  const std::vector<Snapshot> &snapshots() const { return snapshots_; }
  // Every log line of the snapshots seen, in order.
  std::vector<std::string> logLines() const;
  bool logged(const std::string &part) const;  // some log line contains part
  // The states the snapshots went through, repeats folded.
  std::vector<int64_t> states() const;
  // A file in the log root (log.txt, traceback.txt, native-process.log); empty when absent.
  std::string logFile(const std::string &name) const;

 private:
  void restoreOutput();

  GameSetup setup_;
  TempDir dir_;
  std::vector<std::string> roots_;
  std::unique_ptr<SdlMainThreadRun> sdl_;
  std::vector<Snapshot> snapshots_;
  int savedStdout_ = -1, savedStderr_ = -1;
};

// The stand-in activity's window focus change (SdlMainThread.windowFocusChanged); false when SDL's
// focus queries do not reach the activity's library.
bool activityWindowFocus(bool hasFocus);
// SdlMainThread.pause or resume: the window's focus and the engine's lifecycle step, as the
// activity takes them; false as above.
bool activityStep(const char *step);

// Opened once from any thread; others wait for it.
class Gate {
 public:
  void open();
  bool waitOpen(double seconds);  // false when it stayed shut that long

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;  // mutex_
};

// Runs probe on the engine thread each time engine tasks run there: first ahead of the session
// runner (in SDL_main's loop, state 2), then at every drain of the runtime's start-up flushes,
// until the runtime is gone. Call after prepare and before SDL_main starts.
void probeEngineThread(std::function<void(ov_bridge::Session &)> probe);

// The game script text for these steps.
std::string gameScript(const std::vector<std::string> &steps);

}  // namespace bridge_test

#endif
