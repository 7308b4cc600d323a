/* Stands in for the window focus that SDL's Android glue keeps for the activity's window: SDL's
 * Android video driver gives its one window keyboard and mouse focus when the surface is ready,
 * and the activity's focus changes (onWindowFocusChanged, a pause) reach SDL from Java.
 *
 * Debian's SDL 2 keeps SDL_SetKeyboardFocus and SDL_SetMouseFocus to its drivers, and its dummy
 * and offscreen drivers never call them. So this library, placed ahead of SDL in the process's
 * symbol scope, answers SDL's two focus queries: while the activity has focus, SDL's own focus
 * window, else the window SDL has shown; while it has none, no window. Where SDL's driver can
 * focus a window (x11), the first query after a gain asks SDL to do so, so that SDL's own state
 * follows. Everything is recorded for tests (<ov_platform/window_focus_control.h>). */
#define _GNU_SOURCE /* dladdr, RTLD_NOLOAD */

#include <SDL.h>
#include <dlfcn.h>
#include <jni.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>

#include "ov_platform/window_focus_control.h"

typedef SDL_Window *(SDLCALL *FocusQuery)(void);

/* Window ids SDL hands out count from 1 within one video initialisation; a session's engine opens
 * one window, a relaunch a few more. */
enum { kWindowIdsTried = 64 };

/* Written by Java threads (the activity's focus changes), read by the engine thread's queries. */
static atomic_bool g_hasFocus;
/* Counts gains, so that the engine thread asks SDL to focus once per gain. */
static atomic_uint_fast64_t g_gainGeneration;
static atomic_uint_fast64_t g_gains, g_losses, g_windowAnswers, g_emptyAnswers, g_focusRequests;

/* Engine thread only: the window last answered, and the window and gain SDL's driver was last
 * asked to focus for. */
static Uint32 g_windowId;
static Uint32 g_requestedWindowId;
static uint_fast64_t g_requestedGeneration;

/* SDL's own queries, looked up in SDL's library past ours; set once. */
static pthread_once_t g_sdlQueriesOnce = PTHREAD_ONCE_INIT;
static FocusQuery g_sdlKeyboardFocus, g_sdlMouseFocus;

static void findSdlQueries(void) {
  void *sdl = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
  if (sdl == NULL) return;
  g_sdlKeyboardFocus = (FocusQuery)dlsym(sdl, "SDL_GetKeyboardFocus");
  g_sdlMouseFocus = (FocusQuery)dlsym(sdl, "SDL_GetMouseFocus");
  dlclose(sdl); /* we link SDL: it stays */
}

/* The window SDL shows, or NULL; SDL must answer for its video state on the engine thread. */
static SDL_Window *shownWindow(void) {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return NULL;
  if (g_windowId != 0) {
    SDL_Window *window = SDL_GetWindowFromID(g_windowId);
    if (window != NULL && (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) != 0) return window;
  }
  for (Uint32 id = 1; id <= kWindowIdsTried; ++id) {
    SDL_Window *window = SDL_GetWindowFromID(id);
    if (window != NULL && (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) != 0) {
      g_windowId = id;
      return window;
    }
  }
  g_windowId = 0;
  return NULL;
}

/* Asks SDL's driver to focus the window once per gain and window; drivers without input focus
 * refuse, and their refusal must not replace an error text the engine is about to read. */
static void requestDriverFocus(SDL_Window *window) {
  const uint_fast64_t generation = atomic_load(&g_gainGeneration);
  if (generation == g_requestedGeneration && g_windowId == g_requestedWindowId) return;
  g_requestedGeneration = generation;
  g_requestedWindowId = g_windowId;
  char error[256];
  snprintf(error, sizeof error, "%s", SDL_GetError());
  if (SDL_SetWindowInputFocus(window) == 0) atomic_fetch_add(&g_focusRequests, 1);
  SDL_SetError("%s", error);
}

static SDL_Window *answer(const FocusQuery *sdlQuery) {
  if (!atomic_load(&g_hasFocus)) {
    atomic_fetch_add(&g_emptyAnswers, 1);
    return NULL;
  }
  pthread_once(&g_sdlQueriesOnce, findSdlQueries);
  FocusQuery query = *sdlQuery;
  SDL_Window *window = query != NULL ? query() : NULL;
  if (window == NULL) {
    window = shownWindow();
    if (window != NULL) requestDriverFocus(window);
  }
  atomic_fetch_add(window != NULL ? &g_windowAnswers : &g_emptyAnswers, 1);
  return window;
}

SDL_Window *SDLCALL SDL_GetKeyboardFocus(void) { return answer(&g_sdlKeyboardFocus); }
SDL_Window *SDLCALL SDL_GetMouseFocus(void) { return answer(&g_sdlMouseFocus); }

int ov_window_focus_in_place(void) {
  /* The process's global scope, in the order a library loaded later searches it; asked from here
   * with RTLD_DEFAULT, this library's own scope would answer for it. */
  void *global = dlopen(NULL, RTLD_NOW);
  void *found = global == NULL ? NULL : dlsym(global, "SDL_GetKeyboardFocus");
  if (global != NULL) dlclose(global);
  /* A static function tells this library apart: the address of an exported one would itself be
   * bound through that scope. */
  Dl_info mine, bound;
  return found != NULL && dladdr((void *)&answer, &mine) != 0 && dladdr(found, &bound) != 0 &&
         mine.dli_fbase == bound.dli_fbase;
}

void ov_window_focus_changed(int hasFocus) {
  if (hasFocus) {
    atomic_fetch_add(&g_gainGeneration, 1);
    atomic_fetch_add(&g_gains, 1);
  } else {
    atomic_fetch_add(&g_losses, 1);
  }
  atomic_store(&g_hasFocus, hasFocus != 0);
}

void ov_window_focus_state(OVWindowFocusState *out) {
  out->has_focus = atomic_load(&g_hasFocus);
  out->gains = atomic_load(&g_gains);
  out->losses = atomic_load(&g_losses);
  out->window_answers = atomic_load(&g_windowAnswers);
  out->empty_answers = atomic_load(&g_emptyAnswers);
  out->driver_focus_requests = atomic_load(&g_focusRequests);
}

JNIEXPORT jboolean JNICALL Java_com_nurv_orvale_platform_SdlMainThread_nativeWindowFocusChanged(JNIEnv *env,
                                                                                                jclass cls,
                                                                                                jboolean hasFocus) {
  (void)env;
  (void)cls;
  ov_window_focus_changed(hasFocus != JNI_FALSE);
  return ov_window_focus_in_place() ? JNI_TRUE : JNI_FALSE;
}

/* System.load opens a library into a scope of its own; the libraries the engine opens later must
 * find the focus queries here before SDL's, as the device's find them in SDL's Android glue. */
JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM *vm, void *reserved) {
  (void)vm;
  (void)reserved;
  /* SDL's joysticks drop events while its own keyboard focus, which the headless drivers never
   * set, is empty; a focused activity's window gets them on the device. */
  setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 0);
  Dl_info self;
  if (dladdr((void *)&JNI_OnLoad, &self) != 0 && self.dli_fname != NULL) {
    /* The handle is kept: the library stays global for the life of the process. */
    void *handle = dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_GLOBAL);
    if (handle == NULL) fprintf(stderr, "SdlMainThread: cannot make %s global: %s\n", self.dli_fname, dlerror());
  }
  return JNI_VERSION_1_6;
}
