// The SDL 3 stand-in behaves as SDL 3 does where the host depends on it: its exports under the
// build's version node, subsystem reference counts, the thread-safe queue, virtual joysticks, and
// the failures it can inject.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <ov_platform/sdl3_control.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

namespace {

TEST(Sdl3StandIn, ExportsCarryTheBuildsVersionNode) {
  // RTLD_NOLOAD only finds a copy already in the process, so the checks apply to the library the
  // test is linked with. The reference it adds is released by dlclose.
  void *sdl3 = dlopen("libSDL3.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(sdl3, nullptr);
  for (const char *name : {"OVRenPySDL3_GetVersion", "OVRenPySDL3_PushEvent", "OVRenPySDL3_OVRenPyKey",
                           "OVRenPySDL3_AttachVirtualJoystick", "OVRenPySDL3_OVRenPySetAudioVolume"})
    EXPECT_NE(dlvsym(sdl3, name, "SDL3_0.0.0"), nullptr) << name;
  // This is the mangled name of ov_sdl3::g_sdl3.
  EXPECT_EQ(dlsym(sdl3, "_ZN7ov_sdl36g_sdl3E"), nullptr) << "internals stay local";
  EXPECT_EQ(OVRenPySDL3_GetVersion(), 3004014);
  dlclose(sdl3);
}

TEST(Sdl3StandIn, SubsystemsCountReferencesAndBringTheirDependencies) {
  ASSERT_TRUE(OVRenPySDL3_InitSubSystem(SDL_INIT_GAMEPAD));
  // Passing 0 asks for everything that is up: the gamepad brings the joystick subsystem, and that
  // brings events.
  EXPECT_EQ(OVRenPySDL3_WasInit(0), SDL_INIT_GAMEPAD | SDL_INIT_JOYSTICK | SDL_INIT_EVENTS);
  ASSERT_TRUE(OVRenPySDL3_InitSubSystem(SDL_INIT_VIDEO));
  // Events were held by both gamepad and video, so this drops one reference and leaves them up.
  OVRenPySDL3_QuitSubSystem(SDL_INIT_GAMEPAD);
  EXPECT_EQ(OVRenPySDL3_WasInit(0), SDL_INIT_VIDEO | SDL_INIT_EVENTS) << "video still holds the events";
  SDL_Window *window = OVRenPySDL3_CreateWindow("w", 10, 20, 0);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(OVRenPySDL3_GetKeyboardFocus(), window);
  OVRenPySDL3_Quit();
  EXPECT_EQ(OVRenPySDL3_WasInit(0), 0u);
  EXPECT_EQ(OVRenPySDL3_GetKeyboardFocus(), nullptr) << "windows end with video";
  int w = 0, h = 0;
  // The pointer is stale by now, but the window lookup only compares it with live addresses.
  EXPECT_FALSE(OVRenPySDL3_GetWindowSize(window, &w, &h)) << "a destroyed window is no window";
}

TEST(Sdl3StandIn, QueueWaitsForEventsAndKeepsTextUntilTaken) {
  SDL_Event event;
  std::memset(&event, 0, sizeof event);
  event.type = SDL_EVENT_USER;
  EXPECT_FALSE(OVRenPySDL3_PushEvent(&event)) << "no queue before the events subsystem";
  ASSERT_TRUE(OVRenPySDL3_InitSubSystem(SDL_INIT_VIDEO));
  SDL_Window *window = OVRenPySDL3_CreateWindow("w", 10, 20, 0);
  // The long timeout only bounds a failing run; normally the push ends the wait.
  auto waited = std::async(std::launch::async, [] {
    SDL_Event got;
    return OVRenPySDL3_WaitEventTimeout(&got, 30000) ? got.type : 0u;
  });
  // Gives the waiter time to block first. If it starts late, it finds the event already queued and
  // the case still passes.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(OVRenPySDL3_PushEvent(&event));
  // The waiter also takes the event out, leaving the queue empty for the text check below.
  EXPECT_EQ(waited.get(), static_cast<uint32_t>(SDL_EVENT_USER)) << "a push wakes the waiter";

  EXPECT_FALSE(OVRenPySDL3_OVRenPyText("abc")) << "text input is off";
  ASSERT_TRUE(OVRenPySDL3_StartTextInput(window));
  {
    std::string text = "abc";
    ASSERT_TRUE(OVRenPySDL3_OVRenPyText(text.c_str()));
    // Changing the source, which then goes out of scope, shows that the queue kept its own copy
    // rather than the caller's pointer.
    text = "xyz";
  }
  SDL_Event got;
  ASSERT_TRUE(OVRenPySDL3_PollEvent(&got));
  EXPECT_STREQ(got.text.text, "abc");
  // Leaves one event waiting, so the count of 0 below proves that the quit emptied the queue.
  ASSERT_TRUE(OVRenPySDL3_PushEvent(&event));
  OVRenPySDL3_QuitSubSystem(SDL_INIT_VIDEO);
  EXPECT_EQ(ov_sdl3_queued_events(), 0u) << "the queue ends with the events subsystem";
}

TEST(Sdl3StandIn, VirtualJoysticksReportOnlyChangesAtUpdate) {
  ASSERT_TRUE(OVRenPySDL3_InitSubSystem(SDL_INIT_GAMEPAD));
  SDL_VirtualJoystickDesc desc;
  std::memset(&desc, 0, sizeof desc);
  desc.version = sizeof desc;
  desc.naxes = 2;
  desc.nbuttons = 3;
  const SDL_JoystickID id = OVRenPySDL3_AttachVirtualJoystick(&desc);
  ASSERT_NE(id, 0u);
  SDL_Joystick *joystick = OVRenPySDL3_OpenJoystick(id);
  ASSERT_NE(joystick, nullptr);
  EXPECT_TRUE(OVRenPySDL3_SetJoystickVirtualButton(joystick, 2, true));
  EXPECT_FALSE(OVRenPySDL3_SetJoystickVirtualButton(joystick, 3, true)) << "only 3 buttons";
  EXPECT_TRUE(OVRenPySDL3_SetJoystickVirtualAxis(joystick, 1, 0));  // unchanged
  SDL_Event event;
  // Discards the event queued by the attach, so that later polls see only what the update
  // produces.
  while (OVRenPySDL3_PollEvent(&event)) {
  }
  OVRenPySDL3_UpdateJoysticks();
  ASSERT_TRUE(OVRenPySDL3_PollEvent(&event));
  EXPECT_EQ(event.type, static_cast<uint32_t>(SDL_EVENT_JOYSTICK_BUTTON_DOWN));
  EXPECT_EQ(event.jbutton.button, 2);
  // The axis was set to the 0 it already had, so the button is the only change reported.
  EXPECT_FALSE(OVRenPySDL3_PollEvent(&event));
  OVRenPySDL3_UpdateJoysticks();
  EXPECT_FALSE(OVRenPySDL3_PollEvent(&event)) << "nothing changed";
  ASSERT_TRUE(OVRenPySDL3_DetachVirtualJoystick(id));
  // Button 0 is in range, so the refusal can only come from the detach.
  EXPECT_FALSE(OVRenPySDL3_SetJoystickVirtualButton(joystick, 0, true)) << "its handle is dead";
  OVRenPySDL3_CloseJoystick(joystick);
}

TEST(Sdl3StandIn, FailuresAreInjectedByNameAndCount) {
  // Skips one call and then fails two: the four calls below pass, fail, fail and pass.
  ov_sdl3_fail_later("InitSubSystem", 1, 2);
  EXPECT_TRUE(OVRenPySDL3_InitSubSystem(SDL_INIT_EVENTS));
  EXPECT_FALSE(OVRenPySDL3_InitSubSystem(SDL_INIT_EVENTS));
  EXPECT_FALSE(OVRenPySDL3_InitSubSystem(SDL_INIT_EVENTS));
  EXPECT_TRUE(OVRenPySDL3_InitSubSystem(SDL_INIT_EVENTS));
  // The later success does not clear the error text.
  EXPECT_STREQ(OVRenPySDL3_GetError(), "InitSubSystem failed (injected)");
  ov_sdl3_fail_next("Quit", 1);
  OVRenPySDL3_Quit();
  EXPECT_NE(OVRenPySDL3_WasInit(0), 0u) << "SDL survived its quit";
  // Two successful inits are outstanding, and this one call ends both.
  OVRenPySDL3_Quit();
  EXPECT_EQ(OVRenPySDL3_WasInit(0), 0u);
  const std::vector<std::string> calls = ov_platform::SDL3CallTexts({"InitSubSystem", "Quit"});
  // Four inits and two quits, with the failed ones recorded as well.
  EXPECT_EQ(calls.size(), 6u);
  for (const OVSDL3CallRecord &call : ov_platform::SDL3Calls()) EXPECT_EQ(call.thread, ov_sdl3_thread_number());
}

}  // namespace
