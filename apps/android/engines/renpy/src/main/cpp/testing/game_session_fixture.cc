/*
 * Plays whole game sessions inside the test process: it lays out a session's directories, calls
 * the prepare native, runs SDL_main on a long-lived thread and reads JSON snapshots until one says
 * completed. GameSession drives this from the test thread in the order prepare, startSdlMain,
 * awaitCompletion, joinSdlMain. Run requests reach the SDL thread as promises in a queue, and
 * results come back through futures. The SDL thread and the substrate directory are shared by the
 * sessions of the process, while roots, snapshots and saved output descriptors belong to one
 * GameSession.
 */
#include "testing/game_session_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "ov_jvm/jvm_harness.h"
#include "testing/bridge_testing.h"
#include "testing/native_renpy_calls.h"
#include "testing/substrate_testing.h"

namespace bridge_test {
namespace {

namespace fs = std::filesystem;
using ov::jvm::LocalRef;

constexpr char kThreadClass[] = "com/nurv/orvale/platform/SdlMainThread";
constexpr auto kPollInterval = std::chrono::milliseconds(5);

// The snapshot is one flat object of numbers, booleans, strings and one array of strings.
class FlatJsonReader {
 public:
  // Keeps a reference, so the text must outlive the reader; Snapshot::parse uses the reader within
  // a single expression.
  explicit FlatJsonReader(const std::string &text) : text_(text) {}

  struct Value {
    std::string scalar;  // a number's or boolean's text, or a string's decoded bytes
    std::vector<std::string> strings;
  };

  // No whitespace is skipped, so the text must be compact: {"state":2,"logs":["a"]} gives state
  // the scalar 2 and logs one string. A key that comes twice keeps its last value.
  std::map<std::string, Value> object() {
    std::map<std::string, Value> fields;
    expect('{');
    // The loop below reads at least one field, so an empty object is answered here, after stepping
    // past its brace.
    if (peek() == '}') return ++pos_, fields;
    do {
      const std::string key = string();
      expect(':');
      fields[key] = value();
    } while (consume(','));
    expect('}');
    return fields;
  }

 private:
  Value value() {
    Value v;
    const char c = peek();
    if (c == '"') {
      v.scalar = string();
    } else if (c == '[') {
      ++pos_;
      if (peek() != ']') {
        do v.strings.push_back(string());
        while (consume(','));
      }
      expect(']');
    } else {
      // A number or boolean has no closing mark of its own, so it runs up to the comma or brace
      // that ends the field. That character is left in place, because object() needs it to go on
      // or to finish.
      const size_t start = pos_;
      while (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != '}') ++pos_;
      v.scalar = text_.substr(start, pos_ - start);
    }
    return v;
  }

  std::string string() {
    expect('"');
    std::string out;
    while (pos_ < text_.size() && text_[pos_] != '"') {
      char c = text_[pos_++];
      if (c != '\\') {
        out += c;
        continue;
      }
      // A backslash at the very end has nothing to escape; leaving the loop lets expect report the
      // missing quote.
      if (pos_ >= text_.size()) break;
      c = text_[pos_++];
      switch (c) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'u':
          // The four hex digits become one byte, so 001b gives the single byte 0x1b.
          out += static_cast<char>(std::stoi(text_.substr(pos_, 4), nullptr, 16));
          pos_ += 4;
          break;
        default: out += c;
      }
    }
    expect('"');
    return out;
  }

  // Past the end this yields a null character, which matches nothing the reader looks for, so text
  // cut short ends in an exception and not in a read beyond the string.
  char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  bool consume(char c) {
    if (peek() != c) return false;
    ++pos_;
    return true;
  }
  void expect(char c) {
    if (!consume(c)) throw std::runtime_error(std::string("snapshot JSON: expected '") + c + "' in " + text_);
  }

  const std::string &text_;
  size_t pos_ = 0;
};

// A stream that did not open fails the insertion as well, so the one check afterwards covers both.
void writeText(const fs::path &path, const std::string &content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// canonical needs an existing path, so the directory is created first.
std::string made(const fs::path &dir) {
  fs::create_directories(dir);
  return fs::canonical(dir).string();
}

}  // namespace

Snapshot Snapshot::parse(const std::string &json) {
  Snapshot s;
  s.json = json;
  auto fields = FlatJsonReader(json).object();
  // Absent or empty text gives 0; text that is no number, or one beyond int64_t, makes stoll
  // throw.
  auto number = [&fields](const char *key) -> int64_t {
    auto it = fields.find(key);
    return it == fields.end() || it->second.scalar.empty() ? 0 : std::stoll(it->second.scalar);
  };
  auto flag = [&fields](const char *key) {
    auto it = fields.find(key);
    return it != fields.end() && it->second.scalar == "true";
  };
  s.state = number("state");
  s.reason = number("reason");
  // For an absent key operator[] adds an empty Value, so the string and list fields need no lookup
  // first.
  s.pythonAbi = fields["pythonAbi"].scalar;
  s.started = flag("started");
  s.completed = flag("completed");
  s.interaction = number("interaction");
  s.stage = number("stage");
  s.stageDone = number("stageDone");
  s.stageTotal = number("stageTotal");
  s.stageFlags = number("stageFlags");
  s.stageSequence = number("stageSequence");
  s.firstFrame = flag("firstFrame");
  s.presentedFrames = number("presentedFrames");
  s.progressStatus = number("progressStatus");
  s.progressSequence = number("progressSequence");
  s.seen = number("seen");
  s.total = number("total");
  s.error = fields["error"].scalar;
  s.logs = fields["logs"].strings;
  return s;
}

// Log lines come out with the snapshot that reads them, so those of a snapshot taken outside
// awaitCompletion do not reach GameSession::logLines.
Snapshot takeSnapshot() {
  JNIEnv *env = loadBridge();
  LocalRef<jclass> nativeRenPy(env, ov::jvm::findClass(env, "com/nurv/orvale/engine/renpy/NativeRenPy"));
  jmethodID snapshot = env->GetStaticMethodID(nativeRenPy, "snapshot", "()Ljava/lang/String;");
  ov::jvm::throwIfException(env, "NativeRenPy.snapshot");
  LocalRef<jstring> json(env, static_cast<jstring>(env->CallStaticObjectMethod(nativeRenPy, snapshot)));
  ov::jvm::throwIfException(env, "NativeRenPy.snapshot()");
  if (json.get() == nullptr) throw std::runtime_error("NativeRenPy.snapshot() answered null");
  return Snapshot::parse(ov::jvm::utf8(env, json));
}

std::string standInEngineRoot() { return OV_GAME_SESSION_ENGINE_ROOT; }

// An ABI other than cp27 and cp39 falls through to the cp312 home; ownSetId chooses in the same
// way.
std::string pythonHomeRoot(const std::string &abi) {
  if (abi == "cp27") return OV_GAME_SESSION_PYTHON_HOME_CP27;
  return abi == "cp39" ? OV_GAME_SESSION_PYTHON_HOME_CP39 : OV_GAME_SESSION_PYTHON_HOME_CP312;
}

std::string engineLibraryRoot() { return OV_GAME_SESSION_LIBRARY_ROOT; }

namespace {
std::string &substrateDirectory() {
  static std::string dir = engineLibraryRoot();
  return dir;
}
}  // namespace

// Takes effect when the next GameSession is constructed, which hands the directory to the bridge.
void useSubstrateDirectory(const std::string &dir) { substrateDirectory() = dir; }

std::string standInEnginePy27Root() { return OV_GAME_SESSION_ENGINE_PY27_ROOT; }

std::string ownSetId(const std::string &abi) {
  if (abi == "cp27") return "renpy-7.8.7.25031702-cp27-android";
  return abi == "cp39" ? "renpy-8.3.7.25031702-cp39-android" : "renpy-8.5.4.26111201-cp312-android";
}

std::string copyStandInEngine(const std::string &dir) {
  const fs::path target = fs::path(dir) / "engine-copy";
  fs::create_directories(target);
  // Without an overwrite option fs::copy throws on a file that is already there, so one dir takes
  // one copy.
  for (const char *package : {"renpy", "pygame_sdl2"})
    fs::copy(fs::path(standInEngineRoot()) / package, target / package, fs::copy_options::recursive);
  for (const auto &entry : fs::recursive_directory_iterator(target)) {
    if (entry.is_directory() && entry.path().filename() == "__pycache__") fs::remove_all(entry.path());
  }
  return fs::canonical(target).string();
}

// The steps are joined as they stand, unchecked: {"a":1} and {"b":2} give {"steps": [{"a":1},
// {"b":2}]}, and no steps give an empty array.
std::string gameScript(const std::vector<std::string> &steps) {
  std::string script = "{\"steps\": [";
  for (size_t i = 0; i < steps.size(); ++i) script += (i ? ", " : "") + steps[i];
  return script + "]}\n";
}

// The flag changes under the mutex, so a waiter either sees it set or is already waiting for the
// notification. Nothing shuts the gate again.
void Gate::open() {
  std::lock_guard<std::mutex> lock(mutex_);
  open_ = true;
  opened_.notify_all();
}

// The predicate absorbs spurious wake-ups and lets a gate opened before the call answer at once.
bool Gate::waitOpen(double seconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  return opened_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return open_; });
}

namespace {

// Re-queues itself after each run; the bridge drops it once the runtime is gone.
struct RepeatingProbe {
  // Shared, so that each queued copy calls the same function object and state held in the probe
  // carries over from run to run.
  std::shared_ptr<std::function<void(ov_bridge::Session &)>> probe;
  void operator()(const std::shared_ptr<ov_bridge::Session> &session) const {
    (*probe)(*session);
    // Queued only after the probe has returned; a probe that throws is therefore not queued again.
    ov_renpy_bridge_testing_submit_to_engine(*this);
  }
};

}  // namespace

void probeEngineThread(std::function<void(ov_bridge::Session &)> probe) {
  ov_renpy_bridge_testing_submit_to_engine(
      RepeatingProbe{std::make_shared<std::function<void(ov_bridge::Session &)>>(std::move(probe))});
}

namespace {

// The process's SDL thread: attached to the JVM once, it runs one SDL_main request after another
// and lives until the process ends. Requests are guarded by mutex; nothing else is shared.
class SdlThread {
 public:
  static SdlThread &instance() {
    std::lock_guard<std::mutex> lock(instanceMutex());
    if (current() == nullptr) current() = new SdlThread();  // never destroyed: the thread may outlive main
    return *current();
  }

  // The next run goes to a new thread, once this one has served what was posted to it and ended:
  // the interpreter passes only from an owner thread that is gone.
  static void replace() {
    // Held through the join, so that instance() can neither hand out the ending thread nor make a
    // new one before the old one is gone.
    std::lock_guard<std::mutex> lock(instanceMutex());
    if (current() == nullptr) return;
    // The empty request goes behind those already queued, so earlier runs still get their results.
    current()->post(std::nullopt);
    current()->thread_.join();
    current() = nullptr;
  }

  std::shared_future<int> run() {
    std::promise<int> request;
    // Shared so that the result can be read more than once: when joinSdlMain throws, sdl_ stays
    // set and the destructor joins again.
    std::shared_future<int> result = request.get_future().share();
    post(std::move(request));
    return result;
  }

 private:
  SdlThread() : thread_([this] { serve(); }) {}

  static std::mutex &instanceMutex() {
    static std::mutex mutex;
    return mutex;
  }
  static SdlThread *&current() {
    static SdlThread *thread = nullptr;
    return thread;
  }

  void post(std::optional<std::promise<int>> request) {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(std::move(request));
    posted_.notify_one();
  }

  // Serves requests until an empty one; the thread then ends, as an activity's SDL thread does.
  void serve() {
    JNIEnv *env = ov::jvm::env();
    for (;;) {
      std::optional<std::promise<int>> request;
      {
        // The lock ends with this block, so requests can be posted while SDL_main runs.
        std::unique_lock<std::mutex> lock(mutex_);
        posted_.wait(lock, [this] { return !requests_.empty(); });
        request = std::move(requests_.front());
        requests_.erase(requests_.begin());
      }
      if (!request.has_value()) return;
      try {
        request->set_value(runSdlMain(env));
      } catch (...) {
        // Whatever runSdlMain throws is rethrown to the caller of join, and the thread goes on
        // serving.
        request->set_exception(std::current_exception());
      }
    }
  }

  // SdlMainThread.nativeRunMain, the activity's native half, called on this thread.
  static int runSdlMain(JNIEnv *env) {
    LocalRef<jclass> type(env, ov::jvm::findClass(env, kThreadClass));
    jmethodID runMain = env->GetStaticMethodID(type, "nativeRunMain",
                                               "(Ljava/lang/String;Ljava/lang/String;[Ljava/lang/String;)I");
    ov::jvm::throwIfException(env, "SdlMainThread.nativeRunMain");
    LocalRef<jstring> library(env, ov::jvm::newString(env, testingLibraryPath()));
    LocalRef<jstring> function(env, ov::jvm::newString(env, "SDL_main"));
    const jint status = env->CallStaticIntMethod(type, runMain, library.get(), function.get(), nullptr);
    // The status means nothing while a Java exception is pending, so the check comes before it is
    // returned.
    ov::jvm::throwIfException(env, "SDL_main");
    return status;
  }

  std::mutex mutex_;
  std::condition_variable posted_;
  std::vector<std::optional<std::promise<int>>> requests_;  // mutex_; empty: end the thread
  // Declared last because members are built in declaration order, and serve uses the mutex, the
  // condition and the queue as soon as the thread starts.
  std::thread thread_;  // joined by replace, else never: it may outlive main
};

}  // namespace

// Blocks until the current SDL_main has returned, however long that takes; without an SDL thread
// it does nothing.
void moveToNewSdlThread() { SdlThread::replace(); }

// The comma expression loads the bridge before the SDL thread is asked to run anything.
SdlMainThreadRun::SdlMainThreadRun() : result_((loadBridge(), SdlThread::instance().run())) {}

// A timeout does not stop SDL_main: it runs on, and join may be called again.
int SdlMainThreadRun::join(int64_t timeoutMillis) {
  if (result_.wait_for(std::chrono::milliseconds(timeoutMillis)) != std::future_status::ready) {
    throw std::runtime_error("SDL_main did not return in time");
  }
  return result_.get();
}

GameSession::GameSession(GameSetup setup) : setup_(std::move(setup)) {
  loadBridge();
  // The substrates are the build's own, opened as the bridge opens them.
  ov_renpy_bridge_testing_set_substrate_directory(substrateDirectory());
  // Resolved first, so that in the linked game root below the last component is the only link.
  const fs::path base = fs::canonical(dir_.path());
  const std::string game = made(base / "game");
  writeText(fs::path(game) / "ovscript.json", gameScript(setup_.steps));
  // writeText makes no directories, so a name inside a folder throws unless the folder exists. An
  // entry named ovscript.json replaces the script just written.
  for (const auto &[name, content] : setup_.gameFiles) writeText(fs::path(game) / name, content);
  // The writable roots lie inside the container, as the application lays them out.
  const std::string container = made(base / "container");
  // Android data paths often pass through a link; the session then gets the link.
  std::string gameRoot = game;
  if (setup_.linkedGameRoot) {
    gameRoot = (base / "linked-game").string();
    fs::create_directory_symlink(game, gameRoot);
  }
  // The positions matter: prepare passes the roots on in this order and root() looks them up by
  // index. An explicit engineRoot wins; otherwise cp27 gets its own engine and the other ABIs
  // share one.
  roots_ = {gameRoot,
            made(base / "saves"),
            !setup_.engineRoot.empty() ? setup_.engineRoot
            : setup_.abi == "cp27"     ? standInEnginePy27Root()
                                       : standInEngineRoot(),
            container,
            made(base / "container/cache"),
            made(base / "container/logs"),
            made(base / "container/tmp"),
            fs::canonical(pythonHomeRoot(setup_.abi)).string(),
            engineLibraryRoot(),
            OV_GAME_SESSION_ADAPTER_ROOT};
}

// A run still open is given join's default of 60000 ms before dir_ takes the roots away. After a
// successful joinSdlMain sdl_ is empty and there is nothing to wait for.
GameSession::~GameSession() {
  if (sdl_ != nullptr) {
    try {
      sdl_->join();
    } catch (const std::exception &) {
      // A session that never returned keeps its thread; the test has failed already.
    }
  }
  restoreOutput();
}

std::string GameSession::prepare() {
  // A second prepare keeps the first copies: by then standard output may already lead to the
  // session's log, and saving that would lose the test's own.
  if (savedStdout_ < 0) {
    // Flushed so that text the test has buffered goes to its own output and not into the session's
    // log.
    fflush(stdout);
    fflush(stderr);
    savedStdout_ = dup(STDOUT_FILENO);
    savedStderr_ = dup(STDERR_FILENO);
  }
  PrepareCall call;
  call.roots.emplace();
  for (const std::string &root : roots_) call.roots->emplace_back(root);
  call.withSubstrate = setup_.withSubstrate;
  // The ABI is named only in the call with a substrate; the set id and the Python home follow
  // setup_.abi either way.
  if (setup_.withSubstrate) call.abi = setup_.abi;
  call.setId = setup_.setId.empty() ? ownSetId(setup_.abi) : setup_.setId;
  call.configFlags = setup_.configFlags;
  call.platformBits = setup_.platformBits;
  call.features = setup_.features;
  call.variant = setup_.variant;
  return callPrepare(call);
}

void GameSession::startSdlMain() {
  // The activity's window has focus once it is up, as after onResume on the device.
  if (!activityWindowFocus(true))
    throw std::runtime_error("SDL's focus queries do not reach the stand-in activity's library");
  sdl_ = std::make_unique<SdlMainThreadRun>();
}

// step must name a static method without arguments that returns a boolean; for another name the
// check after the lookup throws.
bool activityStep(const char *step) {
  JNIEnv *env = loadBridge();
  LocalRef<jclass> type(env, ov::jvm::findClass(env, kThreadClass));
  jmethodID method = env->GetStaticMethodID(type, step, "()Z");
  ov::jvm::throwIfException(env, std::string("SdlMainThread.") + step);
  const jboolean inPlace = env->CallStaticBooleanMethod(type, method);
  ov::jvm::throwIfException(env, std::string("SdlMainThread.") + step);
  return inPlace != JNI_FALSE;
}

bool activityWindowFocus(bool hasFocus) {
  JNIEnv *env = loadBridge();
  LocalRef<jclass> type(env, ov::jvm::findClass(env, kThreadClass));
  jmethodID changed = env->GetStaticMethodID(type, "windowFocusChanged", "(Z)Z");
  ov::jvm::throwIfException(env, "SdlMainThread.windowFocusChanged");
  const jboolean inPlace = env->CallStaticBooleanMethod(type, changed, hasFocus ? JNI_TRUE : JNI_FALSE);
  ov::jvm::throwIfException(env, "SdlMainThread.windowFocusChanged");
  return inPlace != JNI_FALSE;
}

const std::vector<Snapshot> &GameSession::awaitCompletion(const std::function<void(const Snapshot &)> &each,
                                                          double safetySeconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(safetySeconds);
  for (;;) {
    Snapshot s = takeSnapshot();
    // Equal text is not kept, so the list holds changes and not samples. A state that comes and
    // goes between two polls, 5 ms apart, is not seen.
    if (snapshots_.empty() || s.json != snapshots_.back().json) {
      snapshots_.push_back(s);
      if (each) each(snapshots_.back());
    }
    // Tested before the deadline, so a session that completes at the last moment still counts.
    if (s.completed) return snapshots_;
    if (std::chrono::steady_clock::now() > deadline) {
      // Put back before throwing, so that the failure is reported on the test's own output.
      restoreOutput();
      throw std::runtime_error("the session did not complete; last snapshot " + s.json);
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

// Once this has succeeded, a second call throws as not started. If the join throws, sdl_ and the
// redirected output stay as they are until the destructor.
int GameSession::joinSdlMain() {
  if (sdl_ == nullptr) throw std::runtime_error("SDL_main was not started");
  const int result = sdl_->join();
  sdl_.reset();
  restoreOutput();
  return result;
}

bool GameSession::awaitCompletionStoppingInStartUpStage(uint64_t stage) {
  bool stopped = false;
  awaitCompletion([&](const Snapshot &s) {
    // The stage number alone is not enough, bit 8 must be set too: flags 12 pass, since 12 & 8 is
    // 8, and flags 5 do not.
    if (!stopped && s.stage == stage && (s.stageFlags & 8) != 0) {
      stopped = true;
      natives::stop();
    }
  });
  return stopped;
}

int GameSession::play(const std::function<void(const Snapshot &)> &each) {
  const std::string thrown = prepare();
  // prepare reports failure as text; throwing here keeps SDL_main from starting on a session that
  // was not prepared.
  if (!thrown.empty()) throw std::runtime_error("prepare threw " + thrown);
  startSdlMain();
  awaitCompletion(each);
  return joinSdlMain();
}

// Each snapshot holds only the lines it took itself, so joining the lists repeats none.
std::vector<std::string> GameSession::logLines() const {
  std::vector<std::string> lines;
  for (const Snapshot &s : snapshots_) lines.insert(lines.end(), s.logs.begin(), s.logs.end());
  return lines;
}

bool GameSession::logged(const std::string &part) const {
  for (const std::string &line : logLines()) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

// Only neighbours are folded: states 1, 1, 2, 1 give 1, 2, 1.
std::vector<int64_t> GameSession::states() const {
  std::vector<int64_t> seen;
  for (const Snapshot &s : snapshots_) {
    if (seen.empty() || seen.back() != s.state) seen.push_back(s.state);
  }
  return seen;
}

std::string GameSession::logFile(const std::string &name) const {
  std::ifstream in(fs::path(root(ov_bridge::kLogRoot)) / name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A descriptor of -1 means nothing is saved, so joinSdlMain and the destructor can both call this
// and the later call returns at once.
void GameSession::restoreOutput() {
  if (savedStdout_ < 0) return;
  // Flushed while the descriptors still lead to the session's log, so that its buffered text does
  // not land in the test's output.
  fflush(stdout);
  fflush(stderr);
  dup2(savedStdout_, STDOUT_FILENO);
  dup2(savedStderr_, STDERR_FILENO);
  // dup2 has made its own duplicates; left open, the saved ones would cost two descriptors per
  // session.
  close(savedStdout_);
  close(savedStderr_);
  savedStdout_ = savedStderr_ = -1;
}

}  // namespace bridge_test
