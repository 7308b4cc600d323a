// The table, binding to a host view, geometry, the main loop with its forced teardown, the stop
// request and the viewport report.
#include <cmath>
#include <cstring>

#include "ov_renpy/runtime_codes.h"
#include "sdl2_backend_fixture.h"

namespace sdl2_test {
namespace {

class Sdl2Binding : public Sdl2BackendTest {
 protected:
  // Records what SDL_PushEvent hands to the queue, also while SDL is being shut down.
  static int SDLCALL record_pushed(void *user, SDL_Event *event) {
    // A watch sees an event while it is being pushed, so the record outlasts a shutdown that
    // discards the queue.
    static_cast<std::vector<Uint32> *>(user)->push_back(event->type);
    return 1;
  }
  std::vector<Uint32> pushed;
};

TEST_F(Sdl2Binding, TableDescribesTheSdl2Backend) {
  // The header is checked first, because the fields below mean something only if magic, version
  // and size agree.
  EXPECT_EQ(ov_table_check(backend, OV_RENPY_MEDIA_BACKEND_MAGIC, OV_RENPY_MEDIA_BACKEND_VERSION,
                           OV_RENPY_MEDIA_BACKEND_SIZE),
            OV_TABLE_OK);
  EXPECT_STREQ(backend->name, "media-backend-sdl2");
  EXPECT_STREQ(backend->variant, "shared-android-sdl2");
  // An exact match: a change to the backend's capability bits must be made here too.
  EXPECT_EQ(backend->capabilities, 3u);
  EXPECT_EQ(backend->check_version(), 0);
  // The handlers differ in signature, so they are cast to plain pointers for one loop to check. A
  // new table entry needs its own line here.
  const void *handlers[] = {
      reinterpret_cast<const void *>(backend->check_version), reinterpret_cast<const void *>(backend->bind),
      reinterpret_cast<const void *>(backend->unbind), reinterpret_cast<const void *>(backend->update_geometry),
      reinterpret_cast<const void *>(backend->forward_lifecycle),
      reinterpret_cast<const void *>(backend->configure_audio_policy),
      reinterpret_cast<const void *>(backend->send_input), reinterpret_cast<const void *>(backend->send_text),
      reinterpret_cast<const void *>(backend->request_stop), reinterpret_cast<const void *>(backend->begin_main_loop),
      reinterpret_cast<const void *>(backend->end_main_loop),
      reinterpret_cast<const void *>(backend->send_extended_input)};
  for (size_t i = 0; i < sizeof handlers / sizeof handlers[0]; ++i) EXPECT_NE(handlers[i], nullptr) << "handler " << i;
}

TEST_F(Sdl2Binding, RefusedBindsAndUnbindsChangeNothing) {
  int other_view = 0;
  EXPECT_EQ(off_main([&] { return backend->bind(&host_view); }), OV_RENPY_STATUS_NOT_MAIN_THREAD);
  // A successful bind sets this hint, as the check after start shows, so its absence proves the
  // refusal came before any side effect.
  EXPECT_EQ(SDL_GetHint("ORVALE_HOST_CONTROLLER_INPUT"), nullptr) << "a refused bind sets no hint";
  EXPECT_EQ(backend->bind(nullptr), OV_RENPY_STATUS_INVALID);
  EXPECT_EQ(SDL_GetHint("ORVALE_HOST_CONTROLLER_INPUT"), nullptr);
  EXPECT_EQ(backend->begin_main_loop(), OV_RENPY_STATUS_WRONG_STATE) << "nothing bound";
  EXPECT_EQ(backend->configure_audio_policy(0), OV_RENPY_STATUS_WRONG_STATE);

  start();
  EXPECT_STREQ(SDL_GetHint("ORVALE_HOST_CONTROLLER_INPUT"), "1");
  // Binding is repeatable for the view already bound, while a second view is refused until the
  // first is unbound.
  EXPECT_EQ(backend->bind(&host_view), 0) << "the same view again";
  EXPECT_EQ(backend->bind(&other_view), OV_RENPY_STATUS_WRONG_STATE);
  EXPECT_EQ(backend->configure_audio_policy(OV_RENPY_CONFIG_MUTE_WITH_SILENT_MODE), 0);

  // The host holds a key and a touch; refused unbinds must not release them.
  ASSERT_EQ(send_key(OV_RENPY_INPUT_KEY_DOWN, SDL_SCANCODE_A), 0);
  ASSERT_EQ(send_extended(OV_RENPY_EXT_MOUSE_BUTTON, 0, 2, 1.0f), 0);
  // Removes the press events, so that the check after the refused unbinds looks at a queue that
  // was empty before them.
  take({});
  EXPECT_EQ(off_main([&] { return backend->unbind(&host_view); }), OV_RENPY_STATUS_NOT_MAIN_THREAD);
  EXPECT_EQ(backend->unbind(&other_view), OV_RENPY_STATUS_WRONG_STATE);
  EXPECT_EQ(backend->unbind(nullptr), OV_RENPY_STATUS_WRONG_STATE);
  EXPECT_EQ(backend->unbind(&host_view), OV_RENPY_STATUS_WRONG_STATE) << "the main loop is active";
  // Both release types are asked for together, since a first take for one of them would have
  // thrown the other away.
  EXPECT_TRUE(take({SDL_KEYUP, SDL_MOUSEBUTTONUP}).empty());
  EXPECT_EQ(backend->begin_main_loop(), OV_RENPY_STATUS_WRONG_STATE) << "already active";
}

TEST_F(Sdl2Binding, UnbindReleasesHeldInputAndFreesTheView) {
  start();
  ASSERT_EQ(send_key(OV_RENPY_INPUT_KEY_DOWN, SDL_SCANCODE_A), 0);
  // The loop has to end first, because unbind is refused while it is active.
  ASSERT_EQ(backend->end_main_loop(fake_runtime(), 0), 0);
  // Ending the loop shut SDL down. Events are started again so that the watch can be registered
  // and would notice a release pushed by unbind.
  ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0);
  SDL_AddEventWatch(record_pushed, &pushed);
  ASSERT_EQ(backend->unbind(&host_view), 0);
  EXPECT_TRUE(pushed.empty()) << "the session's end already released the key";
  int other_view = 0;
  EXPECT_EQ(backend->bind(&other_view), 0) << "the view is free again";
}

TEST_F(Sdl2Binding, GeometryIsValidated) {
  start();
  // Only the announced size varies. 32, 36 and 40 end on a field boundary and pass; 31 is one byte
  // short of the smallest record, and 34 cuts the field between 32 and 36.
  struct Case {
    const char *name;
    uint32_t size;
    float width, height, scale;
    int expected;
  } cases[] = {
      {"full record", 40, 1280, 720, 2, 0},
      {"without orientation", 32, 1280, 720, 2, 0},
      {"orientation only", 36, 1280, 720, 2, 0},
      {"too short", 31, 1280, 720, 2, OV_RENPY_STATUS_INVALID},
      {"cut orientation", 34, 1280, 720, 2, OV_RENPY_STATUS_INVALID},
      {"zero width", 40, 0, 720, 2, OV_RENPY_STATUS_INVALID},
      {"negative height", 40, 1280, -1, 2, OV_RENPY_STATUS_INVALID},
      {"infinite scale", 40, 1280, 720, INFINITY, OV_RENPY_STATUS_INVALID},
      {"nan width", 40, NAN, 720, 2, OV_RENPY_STATUS_INVALID},
  };
  for (const Case &c : cases) {
    // The record in memory is always complete, so even the short sizes describe bytes that exist.
    OVRenPyHostGeometryV1 g{};
    g.size = c.size;
    g.width = c.width;
    g.height = c.height;
    g.scale = c.scale;
    EXPECT_EQ(backend->update_geometry(&g), c.expected) << c.name;
  }
  EXPECT_EQ(backend->update_geometry(nullptr), OV_RENPY_STATUS_INVALID);
  OVRenPyHostGeometryV1 g{};
  g.size = sizeof g;
  // A valid geometry, which leaves the calling thread as the only reason for the refusal.
  g.width = g.height = g.scale = 1;
  EXPECT_EQ(off_main([&] { return backend->update_geometry(&g); }), OV_RENPY_STATUS_NOT_MAIN_THREAD);
}

TEST_F(Sdl2Binding, EndOfTheMainLoopReleasesInputAndForcesSdlDown) {
  start();
  ASSERT_EQ(send_key(OV_RENPY_INPUT_KEY_DOWN, SDL_SCANCODE_LSHIFT), 0);
  ASSERT_EQ(send_extended(OV_RENPY_EXT_MOUSE_BUTTON, 0, 3, 1.0f), 0);
  ASSERT_EQ(send_extended(OV_RENPY_EXT_CONTROLLER_ATTACH, 1), 0);
  ASSERT_EQ(send_command(OV_RENPY_HOST_COMMAND_BEGIN_TEXT), 0);
  // Registered after the presses, so the list holds only what the end of the loop pushes.
  SDL_AddEventWatch(record_pushed, &pushed);

  // A status other than OK goes in and must come out again: a teardown that succeeds does not
  // replace an earlier failure.
  EXPECT_EQ(backend->end_main_loop(fake_runtime(), OV_RENPY_STATUS_WRONG_STATE), OV_RENPY_STATUS_WRONG_STATE)
      << "the status so far is kept";
  // The releases are looked up in the watch's list, because the event queue no longer exists after
  // the teardown. They must be pushed while SDL still runs.
  EXPECT_NE(std::find(pushed.begin(), pushed.end(), SDL_KEYUP), pushed.end());
  EXPECT_NE(std::find(pushed.begin(), pushed.end(), SDL_MOUSEBUTTONUP), pushed.end());
  EXPECT_EQ(SDL_WasInit(0), 0u);
  ASSERT_EQ(recorded().logs.size(), 1u);
  EXPECT_EQ(recorded().logs[0].first, static_cast<uint32_t>(OV_RENPY_LOG_WARNING));
  EXPECT_EQ(recorded().logs[0].second, "Selected SDL 2 backend remained active; forcing subsystem teardown.");
  // Forcing SDL down is worth a warning but is not an error, so the error text stays empty.
  EXPECT_EQ(recorded().error, "");
  // The held left shift had set a modifier, which its release must clear.
  EXPECT_EQ(SDL_GetModState(), KMOD_NONE);
  // The view is still bound, so a new loop can begin without another bind.
  EXPECT_EQ(backend->begin_main_loop(), 0) << "the loop is over";
}

TEST_F(Sdl2Binding, ATeardownThatLeavesAFocusedWindowFails) {
  start();
  set_focus_survives_quit(true);  // SDL_Quit destroys the window, yet it still counts as focused
  // The status handed in is 0, so the failure can only come from the teardown itself.
  EXPECT_EQ(backend->end_main_loop(fake_runtime(), 0), OV_RENPY_STATUS_FAILURE);
  EXPECT_EQ(recorded().error, "SDL 2 backend survived forced teardown");
  set_focused(false);
  EXPECT_EQ(backend->begin_main_loop(), 0) << "the loop still ended";
}

TEST_F(Sdl2Binding, QuietSdlNeedsNoForcedTeardown) {
  start();
  // Both signs of a live backend are removed, the focused window and the running subsystems, so
  // the end finds nothing to force.
  set_focused(false);
  SDL_Quit();
  EXPECT_EQ(backend->end_main_loop(fake_runtime(), 0), 0);
  EXPECT_TRUE(recorded().logs.empty());
}

TEST_F(Sdl2Binding, RefusedTeardownsTouchNeitherInputNorSdl) {
  start();
  ASSERT_EQ(send_key(OV_RENPY_INPUT_KEY_DOWN, SDL_SCANCODE_A), 0);
  SDL_AddEventWatch(record_pushed, &pushed);
  EXPECT_EQ(off_main([&] { return backend->end_main_loop(fake_runtime(), 0); }), OV_RENPY_STATUS_NOT_MAIN_THREAD);
  // The text ends with the number of the refusal, 7 for the wrong thread here and 4 for the
  // missing loop below.
  EXPECT_EQ(recorded().error, "SDL 2 backend main-loop teardown failed (7)");
  EXPECT_TRUE(pushed.empty());
  EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  // A refused end must leave the loop active, and this refusal of unbind is how that shows from
  // outside.
  EXPECT_EQ(backend->unbind(&host_view), OV_RENPY_STATUS_WRONG_STATE) << "the loop is still active";
  EXPECT_TRUE(pushed.empty());

  // The same call on the engine thread succeeds, so the earlier refusal did no lasting harm.
  ASSERT_EQ(backend->end_main_loop(fake_runtime(), 0), 0);
  EXPECT_EQ(backend->end_main_loop(fake_runtime(), 0), OV_RENPY_STATUS_WRONG_STATE) << "no loop to end";
  EXPECT_EQ(recorded().error, "SDL 2 backend main-loop teardown failed (4)");
}

TEST_F(Sdl2Binding, StopRequestPushesQuitOnTheEngineThreadOnly) {
  start();
  EXPECT_EQ(backend->request_stop(), 0);
  EXPECT_EQ(take({SDL_QUIT}).size(), 1u) << "on the engine thread the quit is pushed at once";

  // Off the engine thread SDL is not touched: the engine thread may be quitting it meanwhile.
  std::vector<SDL_Event> pushed;
  SDL_AddEventWatch(record_pushed, &pushed);
  EXPECT_EQ(off_main([&] { return backend->request_stop(); }), 0);
  EXPECT_TRUE(pushed.empty());
  EXPECT_EQ(run_posted_main_tasks(), 1u);
  EXPECT_EQ(take({SDL_QUIT}).size(), 1u) << "the engine thread pushes the handed-over quit";
  SDL_DelEventWatch(record_pushed, &pushed);

  // A quit handed over for one main loop never reaches the next one.
  EXPECT_EQ(off_main([&] { return backend->request_stop(); }), 0);
  ASSERT_EQ(backend->end_main_loop(fake_runtime(), 0), 0);
  start();
  // The count of 1 shows that the old task did run in the second loop. The empty take that follows
  // therefore means it recognised that its loop was over, not that it was lost.
  EXPECT_EQ(run_posted_main_tasks(), 1u);
  EXPECT_TRUE(take({SDL_QUIT}).empty());
}

TEST_F(Sdl2Binding, ViewportReportsOnlyWhileTheLoopRuns) {
  const int32_t rect[4] = {0, 100, 1080, 1700};
  start();
  sdl2_backend_report_viewport(1080, 1920, rect);
  ASSERT_EQ(recorded().viewports.size(), 1u);
  EXPECT_EQ(recorded().viewports[0], (std::vector<int32_t>{1080, 1920, 0, 100, 1080, 1700}));
  EXPECT_EQ(recorded().drains, 1);
  // Three reports that must be dropped follow: one without a rectangle, one from another thread
  // and one after the loop has ended.
  sdl2_backend_report_viewport(1080, 1920, nullptr);
  std::thread([&] { sdl2_backend_report_viewport(1080, 1920, rect); }).join();
  ASSERT_EQ(backend->end_main_loop(fake_runtime(), 0), 0);
  sdl2_backend_report_viewport(1080, 1920, rect);
  EXPECT_EQ(recorded().viewports.size(), 1u);
  // An accepted report drains the main tasks once. The count still being 1 shows that the dropped
  // reports returned before that step as well.
  EXPECT_EQ(recorded().drains, 1);
}

}  // namespace
}  // namespace sdl2_test
