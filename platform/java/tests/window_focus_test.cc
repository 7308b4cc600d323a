// The stand-in activity's window focus as SDL's focus queries answer it, on SDL's offscreen driver
// (which gives no window focus of its own). The binary links the activity's library ahead of SDL,
// as the application's activity loads it before the engine.
#include <SDL.h>
#include <gtest/gtest.h>

#include "ov_platform/window_focus_control.h"

namespace {

class WindowFocus : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ov_window_focus_in_place()) << "SDL's focus queries must bind to the activity's library";
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  }
  void TearDown() override {
    ov_window_focus_changed(0);
    SDL_Quit();
  }
  static SDL_Window *open(Uint32 flags) {
    return SDL_CreateWindow("focus", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 64, 48, flags);
  }
};

TEST_F(WindowFocus, TheShownWindowHasFocusOnlyWhileTheActivityHasIt) {
  SDL_Window *window = open(SDL_WINDOW_SHOWN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  EXPECT_EQ(SDL_GetKeyboardFocus(), nullptr) << "no focus before the activity gains it";
  ov_window_focus_changed(1);
  EXPECT_EQ(SDL_GetKeyboardFocus(), window);
  EXPECT_EQ(SDL_GetMouseFocus(), window);
  ov_window_focus_changed(0);  // a pause
  EXPECT_EQ(SDL_GetKeyboardFocus(), nullptr);
  EXPECT_EQ(SDL_GetMouseFocus(), nullptr);
  ov_window_focus_changed(1);  // the resume
  EXPECT_EQ(SDL_GetMouseFocus(), window);

  OVWindowFocusState state{};
  ov_window_focus_state(&state);
  EXPECT_EQ(state.gains, 2u);
  EXPECT_EQ(state.losses, 1u);
  EXPECT_EQ(state.window_answers, 3u);
  EXPECT_EQ(state.driver_focus_requests, 0u) << "the offscreen driver cannot focus a window itself";
}

TEST_F(WindowFocus, HiddenDestroyedAndUninitialisedWindowsAreNeverAnswered) {
  ov_window_focus_changed(1);
  SDL_Window *hidden = open(SDL_WINDOW_HIDDEN);
  ASSERT_NE(hidden, nullptr) << SDL_GetError();
  EXPECT_EQ(SDL_GetKeyboardFocus(), nullptr);

  SDL_Window *shown = open(SDL_WINDOW_SHOWN);
  ASSERT_NE(shown, nullptr) << SDL_GetError();
  EXPECT_EQ(SDL_GetKeyboardFocus(), shown);
  SDL_DestroyWindow(shown);
  EXPECT_EQ(SDL_GetKeyboardFocus(), nullptr);

  // A relaunch's new window takes over, and nothing is answered once SDL's video has quit.
  SDL_Window *next = open(SDL_WINDOW_SHOWN);
  ASSERT_NE(next, nullptr) << SDL_GetError();
  EXPECT_EQ(SDL_GetKeyboardFocus(), next);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  EXPECT_EQ(SDL_GetKeyboardFocus(), nullptr);
}

TEST_F(WindowFocus, AskingSdlsDriverForFocusKeepsTheErrorText) {
  SDL_Window *window = open(SDL_WINDOW_SHOWN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  SDL_SetError("the engine's own error");
  ov_window_focus_changed(1);
  EXPECT_EQ(SDL_GetKeyboardFocus(), window);
  EXPECT_STREQ(SDL_GetError(), "the engine's own error");
}

}  // namespace
