/* A program in the role of the oldest engine generation (pygame on SDL 1.2): it opens a GL video
 * mode, draws with GLES through the core's GL entry points, reads the frame back, pumps events
 * and plays audio, all through the layer's renamed SDL 1.2 API and its Android drivers. The host
 * side is set up as the bridge and the media backend do; SDL_AUDIODRIVER is what the bridge sets
 * for every generation. Exit status 0 when everything a player would notice worked. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <SDL.h>

#include "ov_platform/aaudio_control.h"
#include "ov_platform/egl_window_control.h"
#include "ov_renpy/runtime_codes.h"
#include "ov_renpy/sdl1_driver_descriptor.h"
#include "ov_renpy/sdl1_host.h"
#include "sdl1_fixture.h"

#define GL_COLOR_BUFFER_BIT 0x4000
#define GL_RGBA 0x1908
#define GL_UNSIGNED_BYTE 0x1401

static int g_failures;

#define CHECK(cond)                                                        \
  do {                                                                     \
    if (!(cond)) {                                                         \
      fprintf(stderr, "%s:%d: %s (SDL: %s)\n", __FILE__, __LINE__, #cond, SDL_GetError()); \
      ++g_failures;                                                        \
    }                                                                      \
  } while (0)

static void Tone(void *userdata, Uint8 *stream, int len) {
  int i;
  (void)userdata;
  for (i = 0; i + 1 < len; i += 2) { /* big-endian 0x1234 */
    stream[i] = 0x12;
    stream[i + 1] = 0x34;
  }
}

static void SleepMs(int ms) {
  struct timespec ts = {0, ms * 1000000L};
  nanosleep(&ts, NULL);
}

int main(void) {
  typedef void (*ClearColorFn)(float, float, float, float);
  typedef void (*ClearFn)(unsigned);
  typedef void (*ReadPixelsFn)(int, int, int, int, unsigned, unsigned, void *);
  SDL_AudioSpec desired, obtained;
  SDL_Surface *screen;
  SDL_Event event;
  OVRenPyInputEventV1 tap;
  OVPlatformAAudioStreamInfo stream;
  const OVRenPySDL1DriverDescriptorV1 *descriptor = OVRenPySDL1ExactDriverDescriptor();
  unsigned char pixel[4] = {0, 0, 0, 0};
  unsigned char *frame;
  int32_t fw = 0, fh = 0;
  int motion = 0, pressed = 0, quit = 0, i, value = 0;
  char name[32];
  OVSdl1TestHost *host;

  setenv("SDL_AUDIODRIVER", "aaudio,openslES", 1);
  host = ov_sdl1_test_host_start(1920, 1080);

  CHECK(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_NOPARACHUTE) == 0);
  CHECK(SDL_AudioDriverName(name, sizeof name) != NULL && strcmp(name, "aaudio") == 0);
  CHECK(SDL_VideoDriverName(name, sizeof name) != NULL && strcmp(name, "android") == 0);
  CHECK(SDL_InitSubSystem(SDL_INIT_JOYSTICK) == -1 && strcmp(SDL_GetError(), "SDL not built with joystick support") == 0);
  CHECK(SDL_InitSubSystem(SDL_INIT_CDROM) == -1 && strcmp(SDL_GetError(), "SDL not built with cdrom support") == 0);

  /* The exact-driver descriptor names this build and reaches the core. */
  CHECK(descriptor->magic == OV_SDL1_DRIVER_DESCRIPTOR_MAGIC && memcmp(descriptor, "D1VO", 4) == 0);
  CHECK(descriptor->version == 0x00010000u && descriptor->size == 56u);
  CHECK(strlen(descriptor->build_identity_a) == 64 && strspn(descriptor->build_identity_a, "0123456789abcdef") == 64);
  CHECK(strlen(descriptor->build_identity_b) == 64 && strspn(descriptor->build_identity_b, "0123456789abcdef") == 64);
  CHECK(descriptor->WasInit(SDL_INIT_VIDEO) == SDL_INIT_VIDEO && descriptor->VideoActive() == 1);

  /* A software mode is refused; a GL mode takes the host's size whatever was asked. */
  CHECK(SDL_SetVideoMode(800, 600, 0, 0) == NULL);
  CHECK(strcmp(SDL_GetError(), "SDL 1 iOS requires an OpenGL video mode") == 0);
  CHECK(SDL_GL_GetAttribute(SDL_GL_ALPHA_SIZE, &value) == 0 && value == 8);
  CHECK(SDL_GL_GetAttribute(SDL_GL_RED_SIZE, &value) == 0 && value == 3);
  CHECK(SDL_GL_GetAttribute(SDL_GL_BUFFER_SIZE, &value) == -1 &&
        strcmp(SDL_GetError(), "Unsupported SDL 1 iOS GL attribute") == 0);
  screen = SDL_SetVideoMode(800, 600, 0, SDL_OPENGL);
  CHECK(screen != NULL);
  if (screen == NULL) return 1;
  CHECK(screen->w == 1920 && screen->h == 1080);
  /* The driver's hardware, GL and full-screen flags; the core marks every full-screen mode frameless. */
  CHECK((screen->flags & ~(Uint32)SDL_NOFRAME) == 0x80000003u);
  CHECK(SDL_GetVideoInfo()->current_w == 1920);

  /* Draw red with GLES, read it back, and swap it to the window. */
  {
    ClearColorFn clear_color = (ClearColorFn)SDL_GL_GetProcAddress("glClearColor");
    ClearFn clear = (ClearFn)SDL_GL_GetProcAddress("glClear");
    ReadPixelsFn read_pixels = (ReadPixelsFn)SDL_GL_GetProcAddress("glReadPixels");
    CHECK(clear_color != NULL && clear != NULL && read_pixels != NULL);
    if (clear_color == NULL || clear == NULL || read_pixels == NULL) return 1;
    clear_color(1.0f, 0.0f, 0.0f, 1.0f);
    clear(GL_COLOR_BUFFER_BIT);
    read_pixels(960, 540, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    CHECK(pixel[0] == 255 && pixel[1] == 0 && pixel[2] == 0);
    ov_platform_egl_capture_frames(1);
    SDL_GL_SwapBuffers();
    ov_platform_egl_capture_frames(0);
    frame = (unsigned char *)malloc(1920 * 1080 * 4);
    CHECK(ov_platform_egl_last_frame(host->window, &fw, &fh, frame, 1920 * 1080 * 4) == 0);
    CHECK(fw == 1920 && fh == 1080 && frame[0] == 255 && frame[(1920 * 1080 - 1) * 4] == 255);
    free(frame);
    CHECK(host->viewports == 1);
  }

  /* A tap in the far corner reaches the game as a motion and a left button press there. */
  memset(&tap, 0, sizeof tap);
  tap.size = OV_RENPY_INPUT_EVENT_SIZE;
  tap.type = OV_RENPY_INPUT_POINTER_DOWN;
  tap.x = 1.0f;
  tap.y = 1.0f;
  CHECK(OVRenPySDL1HostEnqueueInput(&tap) == 0);
  CHECK(OVRenPySDL1HostRequestStop() == 0);
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_MOUSEMOTION && event.motion.x == 1919 && event.motion.y == 1079) motion = 1;
    if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT && event.button.x == 1919) pressed = 1;
    if (event.type == SDL_QUIT) quit = 1;
  }
  CHECK(motion && pressed && quit);
  CHECK(host->serviced > 0);

  /* Audio: big-endian 16-bit stereo at 22050 Hz plays through AAudio as native samples. */
  memset(&desired, 0, sizeof desired);
  desired.freq = 22050;
  desired.format = AUDIO_U16LSB;
  desired.channels = 2;
  desired.samples = 512;
  desired.callback = Tone;
  CHECK(SDL_OpenAudio(&desired, &obtained) == -1 && strcmp(SDL_GetError(), "SDL 1 iOS audio format is unsupported") == 0);
  desired.format = AUDIO_S16MSB;
  CHECK(SDL_OpenAudio(&desired, &obtained) == 0);
  SDL_PauseAudio(0);
  /* Paused audio plays silence until the game unpauses it; then the tone. */
  {
    static int16_t samples[1 << 16];
    size_t n = 0, tone = 0, other = 0, k;
    for (i = 0; i < 400 && tone < 4096; ++i) {
      SleepMs(5);
      n = ov_platform_aaudio_captured(ov_platform_aaudio_last_serial(), samples, sizeof samples / sizeof samples[0]);
      if (n > sizeof samples / sizeof samples[0]) n = sizeof samples / sizeof samples[0];
      for (tone = 0, other = 0, k = 0; k < n; ++k) {
        if (samples[k] == 0x1234) ++tone;
        else if (samples[k] != 0) ++other;
      }
    }
    CHECK(tone >= 4096);
    CHECK(other == 0);
  }
  CHECK(ov_platform_aaudio_stream_info(ov_platform_aaudio_last_serial(), &stream) == 0);
  CHECK(stream.sample_rate == 22050 && stream.channel_count == 2 && stream.started == 1);
  SDL_CloseAudio();
  CHECK(OVRenPySDL1HostHasAudio() == 0);

  SDL_Quit();
  CHECK(descriptor->VideoActive() == 0 && OVRenPySDL1HostHasGL() == 0);
  ov_sdl1_test_host_stop();
  if (g_failures == 0) printf("the oldest engine generation ran on the layer\n");
  return g_failures == 0 ? 0 : 1;
}
