// The platform module in a real interpreter: the URL rules, requests made off the engine thread,
// neutral answers, service limits, the speech type across sessions, the session context and
// waiting for a resume.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "platform_test_fixture.h"
extern "C" {
#include "platform_module.h"
}
#include "ov_platform/system_properties_control.h"

namespace {

// The suite name is built with OV_TEST_ABI_TAG, so the same source compiled under different tags
// registers differently named suites. The macro stands for the class and for the first argument of
// TEST_F, which must agree.
#define PLATFORM_SUITE OV_PASTE(PlatformModule, OV_TEST_ABI_TAG)

class PLATFORM_SUITE : public PlatformTest {};

// The expected texts show how eval reports: the repr of the value, hence quotes inside the C++
// string, or "Type: message" when the expression raises. run gives an empty string when its
// statements succeed.
TEST_F(PLATFORM_SUITE, ModuleAndTypes) {
  EXPECT_EQ(eval("p.__doc__"), "'Trusted Android platform services.'");
  // A module's dict keeps insertion order, so this pins the order in which the names are added as
  // well as the names. A new service has to be entered at its own place in the list.
  EXPECT_EQ(eval("[k for k in vars(p) if not k.startswith('__')]"),
            "['open_url', 'network_access_allowed', 'speak', 'stop_speech', 'activity_focused', 'paused', "
            "'wait_for_resume', 'request_exit', 'haptic', 'preferred_locale', 'is_speaking', 'first_frame', "
            "'wakelock', 'lifecycle_ack', 'map_key', 'pause_audio', 'resume_audio', 'check_permission', "
            "'session_context', 'video_create', 'video_state', 'video_stop', 'SystemTTS', 'AppleTTS']");
  EXPECT_EQ(eval("p.AppleTTS is p.SystemTTS"), "True");
  EXPECT_EQ(eval("p.SystemTTS.__module__ + '.' + p.SystemTTS.__qualname__"), "'_ov_renpy_platform.SystemTTS'");
  EXPECT_EQ(eval("p.SystemTTS(1)"), "TypeError: SystemTTS() takes no arguments");
  EXPECT_EQ(eval("p.SystemTTS(voice='x')"), "TypeError: SystemTTS() takes no arguments");
  EXPECT_EQ(run("class Mine(p.SystemTTS): pass").rfind("TypeError: ", 0), 0u) << "not subclassable";
  // Python 3.10 brought the type flag that makes heap types immutable, so the assignment is
  // expected to fail from that version on.
  if (PY_VERSION_HEX >= 0x030A0000) {
    EXPECT_EQ(run("p.SystemTTS.speak = None").rfind("TypeError: ", 0), 0u) << "immutable";
  }
  // The interpreter is running at this point, where a first registration would get -1 (see the
  // next test). The 0 is therefore the remembered result of the registration made before startup.
  EXPECT_EQ(register_platform_module(), 0) << "the first answer is kept";
}

// The module must not have been registered successfully earlier in the process, because a kept 0
// would come back instead of the refusal. The refusal is kept too: the second call still gives -1
// although Py_FinalizeEx has ended the interpreter.
TEST(OV_PASTE(PlatformRegistration, OV_TEST_ABI_TAG), RefusedOnceTheInterpreterRuns) {
  Py_InitializeEx(0);
  EXPECT_EQ(register_platform_module(), -1);
  Py_FinalizeEx();
  EXPECT_EQ(register_platform_module(), -1);
}

// The channel is claimed first, as without a session each row would answer False whatever its URL.
TEST_F(PLATFORM_SUITE, OpenUrlTable) {
  claim();
  struct Case {
    const char *name;
    std::string url;    // a Python expression
    bool opened;
    std::string passed; // what the host receives
  } cases[] = {
      {"https", "'https://example.org/a?b=c'", true, "https://example.org/a?b=c"},
      {"scheme in capitals is lowered", "'HTTPS://Example.org/A'", true, "https://Example.org/A"},
      {"mixed case", "'MailTo:someone@example.org'", true, "mailto:someone@example.org"},
      {"listed non-web scheme", "'market://details?id=x'", true, "market://details?id=x"},
      {"non-ASCII bytes pass", "'https://b\\u00fccher.example/'", true, "https://b\xc3\xbc" "cher.example/"},
      {"one slash", "'https:/example.org'", false, ""},
      {"three slashes", "'https:///example.org'", false, ""},
      {"nothing after the slashes", "'http://'", false, ""},
      {"a space", "'https://example.org/a b'", false, ""},
      {"a tab", "'https://example.org/\\tb'", false, ""},
      {"DEL", "'https://example.org/\\x7f'", false, ""},
      {"a NUL", "'https://example.org/\\0'", false, ""},
      {"unlisted scheme", "'ftp://example.org/'", false, ""},
      {"prefix of a listed scheme", "'htt://example.org/'", false, ""},
      {"scheme of 33 letters", "'" + std::string(33, 'a') + ":x'", false, ""},
      {"scheme starting with a digit", "'1http://x'", false, ""},
      {"scheme with an underscore", "'ht_tp://x'", false, ""},
      {"no colon", "'example.org'", false, ""},
      {"empty", "''", false, ""},
      {"16384 bytes", "'mailto:' + 'a' * 16377", true, "mailto:" + std::string(16377, 'a')},
      {"16385 bytes", "'mailto:' + 'a' * 16378", false, ""},
  };
  for (const Case &c : cases) {
    // Each row starts with an empty list, so a size of 1 means that this row's URL arrived once,
    // and an empty list means the refusal came before the host was asked.
    host().urls.clear();
    EXPECT_EQ(eval("p.open_url(" + c.url + ")"), c.opened ? "True" : "False") << c.name;
    if (c.opened) {
      // The fatal assertion ends the test before urls[0] could be read from an empty list.
      ASSERT_EQ(host().urls.size(), 1u) << c.name;
      EXPECT_EQ(host().urls[0], c.passed) << c.name;
    } else {
      EXPECT_TRUE(host().urls.empty()) << c.name;
    }
  }
  EXPECT_EQ(eval("p.open_url(url='mailto:x', new=2, autoraise=False)"), "True");
  EXPECT_EQ(eval("p.open_url(5)"), "TypeError: Platform service requires a string");
  EXPECT_EQ(eval("p.open_url(b'https://example.org/')"), "TypeError: Platform service requires a string");
  // A lone surrogate has no UTF-8 form, so the conversion raises instead of answering False. The
  // comparison stops at the type name, leaving the rest of Python's message open.
  EXPECT_EQ(eval("p.open_url('https://x.org/\\ud800')").rfind("UnicodeEncodeError: ", 0), 0u);
  host().open_url_answer = 0;
  EXPECT_EQ(eval("p.open_url('https://example.org/')"), "False") << "the host's answer";
}

// Off the engine thread a service queues its work and returns at once, so the host sees nothing
// until c.poll() drains the queue on the engine thread. The last part leaves one task in the queue
// while the session ends and another begins.
TEST_F(PLATFORM_SUITE, RequestsOffTheEngineThreadArePostedAndCheckedWhenRun) {
  claim();
  ASSERT_EQ(run_on_thread("result = (p.open_url('https://example.org/'), p.speak('hello'), p.stop_speech())"), "");
  // True here means that the request was queued. It can't carry the host's answer, which does not
  // exist yet.
  EXPECT_EQ(eval("result"), "(True, True, True)") << "answered at once";
  EXPECT_TRUE(host().urls.empty());
  EXPECT_TRUE(host().speech.empty());
  EXPECT_EQ(recording_bridge::queued_tasks(), 3u);
  EXPECT_EQ(eval("c.poll()"), "0") << "the engine thread's drain runs them";
  ASSERT_EQ(host().urls.size(), 1u);
  ASSERT_EQ(host().speech.size(), 1u);
  EXPECT_EQ(host().speech[0], "hello");
  EXPECT_EQ(host().stop_speech, 1);

  // A request posted in one session does nothing once its session has ended.
  ASSERT_EQ(run_on_thread("result = p.open_url('https://example.org/late')"), "");
  // The same channel is released and claimed again with the task still queued. The new session
  // must not inherit it, so the task has to recognise its session by more than a claimed channel.
  release();
  claim();
  // Releasing the channel stops speech by itself, so the count is read after release() and not
  // before it.
  int stops = host().stop_speech;
  EXPECT_EQ(eval("c.poll()"), "0");
  EXPECT_EQ(host().urls.size(), 1u);
  EXPECT_EQ(host().stop_speech, stops);
}

// These services need a result from the engine thread, so they raise on another thread rather than
// being queued like open_url or speak.
TEST_F(PLATFORM_SUITE, EngineThreadOnlyServicesRefuseOtherThreads) {
  claim();
  // run_on_thread indents only the first line of the body, so the following lines bring their own
  // two spaces. An exception other than RuntimeError would end the thread early and leave the list
  // short.
  ASSERT_EQ(run_on_thread(
                "result = []\n"
                "  for f in (p.wait_for_resume, p.session_context, lambda: p.video_create('/x', -1, -1),\n"
                "            lambda: p.video_state(1), lambda: p.video_stop(1)):\n"
                "    try: f()\n"
                "    except RuntimeError as e: result.append(str(e))"),
            "");
  EXPECT_EQ(eval("result"),
            "['Resume waiting requires the interpreter owner thread', "
            "'Android context requires the interpreter owner thread', "
            "'Video playback requires the active interpreter owner', "
            "'Video status requires the active interpreter owner', "
            "'Video stop requires the active interpreter owner']");
}

// Each service with (expression, answer with the gate open, neutral answer).
struct ServiceCase {
  const char *expression;
  const char *open;
  const char *neutral;
};
// paused() is the row where a closed gate turns False into True. first_frame() and wakelock()
// return None either way, so their rows tell nothing alone, and host_calls() shows whether the
// host was reached. wait_for_resume() is True with the gate open because the activity isn't paused
// by default.
const ServiceCase kGatedServices[] = {
    {"p.open_url('https://example.org/')", "True", "False"},
    {"p.activity_focused()", "True", "False"},
    {"p.paused()", "False", "True"},
    {"p.wait_for_resume()", "True", "False"},
    {"p.request_exit(3)", "True", "False"},
    {"p.haptic(0.5)", "True", "False"},
    {"p.is_speaking()", "True", "False"},
    {"p.first_frame()", "None", "None"},
    {"p.wakelock(True)", "None", "None"},
    {"p.lifecycle_ack('pause')", "True", "False"},
    {"p.map_key(4, 111)", "True", "False"},
    {"p.pause_audio()", "True", "False"},
    {"p.resume_audio()", "True", "False"},
};
// These still need a claimed channel, but a requested exit does not turn them off.
const ServiceCase kExitUngatedServices[] = {
    {"p.network_access_allowed()", "True", "False"},
    {"p.speak('hi')", "True", "False"},
    {"p.stop_speech()", "True", "False"},
};

// Adds up the recorded calls of the gated and ungated services, so 0 proves that a neutral answer
// was given without asking the host. Queries of the paused state are not part of the sum.
int host_calls() {
  auto &h = recording_bridge::record();
  return static_cast<int>(h.urls.size() + h.speech.size() + h.haptics.size() + h.exit_codes.size() +
                          h.wakelocks.size() + h.audio_pauses.size() + h.key_maps.size() + h.lifecycle_acks.size()) +
         h.stop_speech + h.first_frame + h.focused_queries + h.speaking_queries;
}

// SetUp has configured the channel but nothing claims it, which is the state before a session.
// Services with a neutral value return it, while the video services raise because they have none.
TEST_F(PLATFORM_SUITE, NeutralAnswersWithoutAChannel) {
  for (const ServiceCase &c : kGatedServices) EXPECT_EQ(eval(c.expression), c.neutral) << c.expression;
  for (const ServiceCase &c : kExitUngatedServices) EXPECT_EQ(eval(c.expression), c.neutral) << c.expression;
  EXPECT_EQ(eval("p.SystemTTS().speak('hi')"), "False");
  EXPECT_EQ(eval("p.video_create('/x', -1, -1)"), "RuntimeError: Video playback requires the active interpreter owner");
  EXPECT_EQ(eval("p.video_state(1)"), "RuntimeError: Video status requires the active interpreter owner");
  EXPECT_EQ(eval("p.video_stop(1)"), "RuntimeError: Video stop requires the active interpreter owner");
  EXPECT_EQ(eval("p.preferred_locale()"), "'de-DE'") << "not gated";
  EXPECT_EQ(eval("p.check_permission('android.permission.CAMERA')"), "-1");
  EXPECT_EQ(host_calls(), 0);
}

// paused is set along with the exit request, so wait_for_resume() would have something to wait
// for. It must still return False at once instead of blocking the engine thread.
TEST_F(PLATFORM_SUITE, ExitRequestedClosesTheGateButNotSpeechOrNetwork) {
  claim();
  host().exit_requested = true;
  host().paused = true;
  for (const ServiceCase &c : kGatedServices) EXPECT_EQ(eval(c.expression), c.neutral) << c.expression;
  EXPECT_EQ(eval("p.video_create('/x', -1, -1)"), "RuntimeError: Video playback requires the active interpreter owner");
  // The total is taken before the ungated rows run, since those do reach the host.
  EXPECT_EQ(host_calls(), 0);
  for (const ServiceCase &c : kExitUngatedServices) EXPECT_EQ(eval(c.expression), c.open) << c.expression;
}

TEST_F(PLATFORM_SUITE, OpenGateAsksTheHost) {
  claim();
  for (const ServiceCase &c : kGatedServices) EXPECT_EQ(eval(c.expression), c.open) << c.expression;
  for (const ServiceCase &c : kExitUngatedServices) EXPECT_EQ(eval(c.expression), c.open) << c.expression;
  // Whole lists are compared, so a second call or a changed argument would fail too. pause_audio
  // and resume_audio share one slot, which receives 1 and then 0.
  EXPECT_EQ(host().exit_codes, std::vector<unsigned>{3});
  EXPECT_EQ(host().wakelocks, std::vector<int>{1});
  EXPECT_EQ(host().audio_pauses, (std::vector<int>{1, 0}));
  EXPECT_EQ(host().key_maps, (std::vector<std::pair<int, int>>{{4, 111}}));
  EXPECT_EQ(host().lifecycle_acks, std::vector<std::string>{"pause"});
  EXPECT_EQ(host().first_frame, 1);
  host().focused = 0;
  EXPECT_EQ(eval("p.activity_focused()"), "False");
}

// The permission value 6 is binary 110: other bits are set but the lowest is clear, so network
// access is denied. The fixture's channel has 1 and is allowed. The second channel must be
// released before the fixture's is claimed, so that the module answers for the right one.
TEST_F(PLATFORM_SUITE, NetworkAccessFollowsPermissionBitOne) {
  OVRenPyPlatformChannel *other = test_platform_channel(1);
  platform_channel_init(other, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(platform_channel_configure(other, 6, nullptr), 0);
  ASSERT_EQ(platform_channel_claim(other), 0);
  EXPECT_EQ(eval("p.network_access_allowed()"), "False");
  EXPECT_EQ(eval("p.open_url('https://example.org/')"), "False") << "an empty feature list opens nothing";
  EXPECT_EQ(platform_channel_configure(other, 1, nullptr), -1) << "claimed";
  ASSERT_EQ(platform_channel_release(other), 0);
  claim();
  EXPECT_EQ(eval("p.network_access_allowed()"), "True");
}

// The limit counts UTF-8 bytes and not characters. U+00E9 takes two bytes, so 131072 of them fill
// the 262144 bytes exactly and a single x goes over.
TEST_F(PLATFORM_SUITE, SpeechLimits) {
  claim();
  EXPECT_EQ(eval("p.speak('\\u00e9' * 131072)"), "True") << "262144 bytes";
  ASSERT_EQ(host().speech.size(), 1u);
  EXPECT_EQ(host().speech[0].size(), 262144u);
  EXPECT_EQ(eval("p.speak('\\u00e9' * 131072 + 'x')"), "False") << "262145 bytes";
  EXPECT_EQ(eval("p.speak('')"), "False");
  EXPECT_EQ(eval("p.speak('a\\0b')"), "False");
  EXPECT_EQ(eval("p.speak(3)"), "TypeError: Platform service requires a string");
  EXPECT_EQ(eval("p.SystemTTS().speak(None)"), "TypeError: Platform service requires a string");
  // The list still holds just the first text, so the refused ones were stopped before the host.
  EXPECT_EQ(host().speech.size(), 1u);
  host().speak_answer = 0;
  EXPECT_EQ(eval("p.speak('x')"), "False") << "the host's answer";
}

TEST_F(PLATFORM_SUITE, HapticExitAckAndPermissionLimits) {
  claim();
  // Haptic lengths must be finite, above 0 and at most 10. Exit codes run from 0 to 255, and 2**70
  // gives False rather than an overflow error although it fits no C integer. A wrong type raises,
  // while a value out of range answers False.
  struct Case {
    const char *expression;
    const char *answer;
  } cases[] = {
      {"p.haptic(0)", "False"},
      {"p.haptic(-1)", "False"},
      {"p.haptic(10.5)", "False"},
      {"p.haptic(float('nan'))", "False"},
      {"p.haptic(float('inf'))", "False"},
      {"p.haptic(10)", "True"},
      {"p.haptic('x')", "TypeError: must be real number, not str"},
      {"p.request_exit(256)", "False"},
      {"p.request_exit(-1)", "False"},
      {"p.request_exit(2**70)", "False"},
      {"p.request_exit(255)", "True"},
      {"p.request_exit(0)", "True"},
      {"p.request_exit(1.5)", "TypeError: 'float' object cannot be interpreted as an integer"},
      {"p.lifecycle_ack('x' * 64)", "True"},
      {"p.lifecycle_ack('x' * 65)", "False"},
      {"p.lifecycle_ack('')", "False"},
      {"p.lifecycle_ack('a\\0b')", "False"},
      {"p.lifecycle_ack(1)", "TypeError: Platform service requires a string"},
      {"p.check_permission('x')", "-1"},
      {"p.check_permission('')", "-1"},
      {"p.check_permission(1)", "TypeError: Platform service requires a string"},
  };
  for (const Case &c : cases) EXPECT_EQ(eval(c.expression), c.answer) << c.expression;
  EXPECT_EQ(eval("p.map_key('a', 1)").rfind("TypeError: ", 0), 0u);
  // The three lists hold the accepted values in table order: 10 for haptics, 255 and then 0 for
  // exits, and the name of 64 letters. A refused value that reached the host would appear here.
  EXPECT_EQ(host().haptics, std::vector<double>{10.0});
  EXPECT_EQ(host().exit_codes, (std::vector<unsigned>{255, 0}));
  EXPECT_EQ(host().lifecycle_acks, std::vector<std::string>{std::string(64, 'x')});
}

// A speech object is bound to the session in which it was made. One made before any session stays
// dead after a claim, and one from the first session stays dead in the second, though the channel
// is the same. Of the texts a to f the host therefore gets b, e and f.
TEST_F(PLATFORM_SUITE, SpeechObjectBelongsToItsSession) {
  EXPECT_EQ(run("early = p.SystemTTS()"), "");
  claim();
  EXPECT_EQ(run("tts = p.AppleTTS()"), "");
  EXPECT_EQ(eval("(early.speak('a'), tts.speak('b'), tts.stop())"), "(False, True, True)");
  release();
  EXPECT_EQ(eval("(tts.speak('c'), tts.stop())"), "(False, False)") << "no session";
  claim();
  EXPECT_EQ(eval("(tts.speak('d'), tts.stop(), p.speak('e'), p.SystemTTS().speak('f'))"),
            "(False, False, True, True)");
  EXPECT_EQ(host().speech, (std::vector<std::string>{"b", "e", "f"}));
}

TEST_F(PLATFORM_SUITE, ReleaseStopsSpeech) {
  claim();
  int before = host().stop_speech;
  release();
  EXPECT_EQ(host().stop_speech, before + 1);
}

// Runs the wait on the engine thread while a Python thread ends the pause. If the wait kept the
// interpreter lock, that thread could never run and the test would hang.
TEST_F(PLATFORM_SUITE, WaitForResumeReleasesTheLockAndRunsHostTasks) {
  claim();
  host().paused = true;
  // A lambda must capture nothing to convert to the plain function pointer that post takes, and a
  // static local can be used without a capture.
  static int tasks_ran;
  recording_bridge::post([](void *) { ++tasks_ran; }, nullptr);
  // The other thread can only resume the activity while the waiting thread lets go of the lock,
  // and resumes it only once the wait has begun (else the wait would find nothing to wait for).
  const int queries_before = host().paused_queries.load();
  // The thread first waits until the paused count passes its starting value, which shows that the
  // wait has asked the host. The further 50 ms let the wait go round while still paused, then
  // clearing the flag ends it.
  ASSERT_EQ(run("def resume():\n"
                "  while host.paused_queries() <= " + std::to_string(queries_before) + ":\n"
                "    time.sleep(0.001)\n"
                "  time.sleep(0.05)\n"
                "  host.set_paused(False)\n"
                "t = threading.Thread(target=resume)\n"
                "t.start()"),
            "");
  EXPECT_EQ(eval("p.wait_for_resume()"), "True");
  EXPECT_EQ(run("t.join()"), "");
  // Nothing else polls in this test, so the wait itself must have run the task. How often it
  // drains depends on timing, hence the lower bound for the drains.
  EXPECT_EQ(tasks_ran, 1);
  EXPECT_GE(recording_bridge::drains(), 1);
}

// The activity stays paused to the end, so the wait can finish only through the exit request, and
// it reports False because no resume took place.
TEST_F(PLATFORM_SUITE, WaitForResumeGivesUpWhenExitIsRequested) {
  claim();
  host().paused = true;
  ASSERT_EQ(run("def leave():\n"
                "  time.sleep(0.05)\n"
                "  host.set_exit_requested(True)\n"
                "t = threading.Thread(target=leave)\n"
                "t.start()"),
            "");
  EXPECT_EQ(eval("p.wait_for_resume()"), "False");
  EXPECT_EQ(run("t.join()"), "");
}

class OV_PASTE(PlatformSessionContext, OV_TEST_ABI_TAG) : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    // mkdtemp writes the chosen name over the X characters, so the pattern has to be a writable
    // array.
    char pattern[] = "/tmp/ov-context-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base = pattern;
    // mkdir creates one level at a time, so /engine and /engine/renpy stand before the directories
    // inside them.
    for (const char *dir : {"/game-root", "/engine", "/cache", "/logs", "/engine/renpy", "/engine/renpy/common"})
      ASSERT_EQ(mkdir((base + dir).c_str(), 0700), 0) << dir;
    // As used by these tests, index 0 is the game root, 2 the engine root, 4 the cache and 5 the
    // logs. The other roots stay empty, which the bridge reports as null.
    host().roots[0] = base + "/game-root";
    host().roots[2] = base + "/engine";
    host().roots[4] = base + "/cache";
    host().roots[5] = base + "/logs";
    ASSERT_EQ(ov_platform_set_system_property("ro.product.manufacturer", "Nurv"), 0);
    ASSERT_EQ(ov_platform_set_system_property("ro.product.model", "Test Phone 7"), 0);
  }
  std::string base;
};

// No channel is claimed, so the context is not behind the session gate. The game root has no game
// directory and no .ov-renpy-common exists, so the root itself and the engine's renpy/common are
// used. The dpi and the idiom are the recording bridge's fixed answers.
TEST_F(OV_PASTE(PlatformSessionContext, OV_TEST_ABI_TAG), DescribesTheSession) {
  EXPECT_EQ(eval("list(p.session_context().items())"),
            "[('dpi', 480.0), ('device_idiom', 3), ('features', ()), ('game_directory', '" + base +
                "/game-root'), ('common_directory', '" + base + "/engine/renpy/common'), ('log_directory', '" +
                base + "/logs'), ('architecture', 'x86_64'), ('manufacturer', 'Nurv'), ('model', 'Test Phone 7')]");
}

// Both links lead to a real directory, so a check that followed links would accept them. The
// common directory is looked for in the cache, then in the game root, then in the engine. In the
// second half real directories replace the links, and the cache's wins over the one still present
// in the game root.
TEST_F(OV_PASTE(PlatformSessionContext, OV_TEST_ABI_TAG), PrefersRealDirectoriesInOrder) {
  ASSERT_EQ(symlink((base + "/engine").c_str(), (base + "/game-root/game").c_str()), 0);
  ASSERT_EQ(symlink((base + "/engine").c_str(), (base + "/cache/.ov-renpy-common").c_str()), 0);
  ASSERT_EQ(mkdir((base + "/game-root/.ov-renpy-common").c_str(), 0700), 0);
  EXPECT_EQ(eval("p.session_context()['game_directory']"), "'" + base + "/game-root'") << "a linked game is not used";
  EXPECT_EQ(eval("p.session_context()['common_directory']"), "'" + base + "/game-root/.ov-renpy-common'");
  ASSERT_EQ(unlink((base + "/game-root/game").c_str()), 0);
  ASSERT_EQ(mkdir((base + "/game-root/game").c_str(), 0700), 0);
  ASSERT_EQ(unlink((base + "/cache/.ov-renpy-common").c_str()), 0);
  ASSERT_EQ(mkdir((base + "/cache/.ov-renpy-common").c_str(), 0700), 0);
  EXPECT_EQ(eval("(p.session_context()['game_directory'], p.session_context()['common_directory'])"),
            "('" + base + "/game-root/game', '" + base + "/cache/.ov-renpy-common')");
}

// The roots are cleared in the reverse of the order in which they are checked. Each new failure
// thus hides the one before it: the log root is still missing when the common root is reported.
TEST_F(OV_PASTE(PlatformSessionContext, OV_TEST_ABI_TAG), MissingRootsRaise) {
  host().roots[5].clear();
  EXPECT_EQ(eval("p.session_context()"), "RuntimeError: The managed Android log root is unavailable");
  host().roots[2].clear();
  EXPECT_EQ(eval("p.session_context()"), "RuntimeError: The exact Android common root is unavailable");
  // The root is 4092 characters long, so adding "/game" would make 4097. An overlong root gets the
  // same error as a missing one.
  host().roots[0] = "/" + std::string(4091, 'g');
  EXPECT_EQ(eval("p.session_context()"), "RuntimeError: The managed Android game root is unavailable");
  host().roots[0].clear();
  EXPECT_EQ(eval("p.session_context()"), "RuntimeError: The managed Android game root is unavailable");
}

}  // namespace
