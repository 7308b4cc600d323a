/* The SDL 1.2 layer's host records and entry points (libov_vn_sdl1), exported unversioned by name
 * under the symbol version OVRENPY_SDL1_V1.
 *
 * Writers and readers: the engine bridge binds the callbacks, sets the window, volume and
 * keep-audio and wakes the renderer; the Python 2.7 substrate's SDL 1.2 media backend enqueues
 * input, text, lifecycle and stop records, runs the main-loop gate and the audio policy and sets
 * the view and geometry; the layer's own SDL 1.2 drivers open audio, acquire and submit buffers,
 * copy the geometry, create and swap GL and dequeue events. Every record is owned by its writer;
 * the layer copies what it keeps. */
#ifndef OV_RENPY_SDL1_HOST_H
#define OV_RENPY_SDL1_HOST_H

#include <stdint.h>

#include "ov_renpy/layout_assert.h"
#include "ov_renpy/runtime_records.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ANativeWindow ANativeWindow;

/* Result codes of the layer's host functions. */
enum {
  OV_SDL1_OK = 0,
  OV_SDL1_INVALID = 1,
  OV_SDL1_UNAVAILABLE = 3, /* queue full, no buffer now, EGL failure, size not known, refused */
  OV_SDL1_OUT_OF_ORDER = 4 /* gate closed, no audio open, another view registered */
};

/* ---- Host audio ---- */

/* Argument of OVRenPySDL1HostOpenAudio; written by the audio driver. */
typedef struct HostAudioSpec {
  uint32_t size;          /* at least 32 */
  uint32_t frequency;     /* Hz, not 0 */
  uint32_t channels;      /* 1 to 8 */
  uint32_t bits;          /* 8 or 16 */
  uint32_t is_signed;     /* 0: unsigned samples, offset by half the range */
  uint32_t little_endian; /* 0: 16-bit samples are big-endian */
  uint32_t buffer_bytes;  /* 1 to OV_SDL1_AUDIO_BUFFER_LIMIT, whole frames */
  uint8_t silence;        /* the byte value that is silence in this format */
  uint8_t padding[3];
} HostAudioSpec;
#define OV_SDL1_AUDIO_SPEC_SIZE 32u
#define OV_SDL1_AUDIO_BUFFER_LIMIT 0x100000u
#define OV_SDL1_AUDIO_CHANNELS_MAX 8u
OV_ASSERT_SIZE(HostAudioSpec, 32);
OV_ASSERT_OFFSET(HostAudioSpec, frequency, 4);
OV_ASSERT_OFFSET(HostAudioSpec, channels, 8);
OV_ASSERT_OFFSET(HostAudioSpec, bits, 12);
OV_ASSERT_OFFSET(HostAudioSpec, is_signed, 16);
OV_ASSERT_OFFSET(HostAudioSpec, little_endian, 20);
OV_ASSERT_OFFSET(HostAudioSpec, buffer_bytes, 24);
OV_ASSERT_OFFSET(HostAudioSpec, silence, 28);

int OVRenPySDL1HostOpenAudio(const HostAudioSpec *spec);
int OVRenPySDL1HostAcquireAudioBuffer(uint8_t **buffer, int32_t *length);
int OVRenPySDL1HostSubmitAudioBuffer(void);
void OVRenPySDL1HostWaitForAudioDrain(void);
void OVRenPySDL1HostCloseAudio(void);
int OVRenPySDL1HostHasAudio(void);
void OVAndroidSDL1SetAudioActive(int active);
void OVAndroidSDL1SetVolume(float volume);

/* ---- Host event queue, callbacks and lifecycle policy ---- */

/* Given by the engine bridge, copied by the layer; no header. */
typedef struct OVAndroidSDL1HostCallbacks {
  void (*service)(void);                          /* runs the bridge's queued engine tasks */
  void (*cursor)(float x, float y, int visible);  /* x, y 0..1 across the surface */
  int (*text_input)(int on);                      /* non-zero: text input is now on */
  void (*frame_viewport)(int width, int height, const int32_t viewport[4]);
} OVAndroidSDL1HostCallbacks;
OV_ASSERT_SIZE(OVAndroidSDL1HostCallbacks, 32);
OV_ASSERT_OFFSET(OVAndroidSDL1HostCallbacks, cursor, 8);
OV_ASSERT_OFFSET(OVAndroidSDL1HostCallbacks, text_input, 16);
OV_ASSERT_OFFSET(OVAndroidSDL1HostCallbacks, frame_viewport, 24);

enum {
  OV_SDL1_EVENT_INPUT = 1,
  OV_SDL1_EVENT_TEXT = 2,
  OV_SDL1_EVENT_LIFECYCLE = 3,
  OV_SDL1_EVENT_QUIT = 4,
  OV_SDL1_EVENT_EXTENDED = 5
};

/* One queued record, also the out-record of OVRenPySDL1HostDequeueEvent; unnamed bytes are 0. */
typedef struct HostEvent {
  uint32_t size; /* 112 */
  uint32_t type; /* OV_SDL1_EVENT_* */
  OVRenPyInputEventV1 input;
  uint32_t code_point;
  uint32_t lifecycle_type;
  OVRenPyLifecycleDetailsV1 lifecycle_details; /* zeros when none was given */
  OVRenPyExtendedInputEventV1 extended;
} HostEvent;
#define OV_SDL1_HOST_EVENT_SIZE 112u
#define OV_SDL1_EVENT_QUEUE_CAPACITY 1024u
#define OV_SDL1_TEXT_BYTES_MAX 4096u
OV_ASSERT_SIZE(HostEvent, 112);
OV_ASSERT_OFFSET(HostEvent, type, 4);
OV_ASSERT_OFFSET(HostEvent, input, 8);
OV_ASSERT_OFFSET(HostEvent, code_point, 48);
OV_ASSERT_OFFSET(HostEvent, lifecycle_type, 52);
OV_ASSERT_OFFSET(HostEvent, lifecycle_details, 56);
OV_ASSERT_OFFSET(HostEvent, extended, 72);

void OVAndroidSDL1BindCallbacks(const OVAndroidSDL1HostCallbacks *callbacks);
int OVRenPySDL1HostEnqueueInput(const OVRenPyInputEventV1 *event);
int OVRenPySDL1HostEnqueueExtendedInput(const OVRenPyExtendedInputEventV1 *event);
int OVRenPySDL1HostEnqueueText(const uint8_t *text, uint32_t length);
int OVRenPySDL1HostRequestStop(void);
int OVRenPySDL1HostDequeueEvent(HostEvent *out);
void OVRenPySDL1HostServiceUIKit(void);
void OVRenPySDL1HostReportFrameViewport(int width, int height, const int viewport[4]);
void OVRenPySDL1HostUpdateControllerCursor(int x, int y, int width, int height, int visible);
int OVRenPySDL1HostBeginTextInput(void);
void OVRenPySDL1HostEndTextInput(void);
int OVRenPySDL1HostTextInputIsActive(void);
int OVRenPySDL1HostBeginMainLoop(void);
int OVRenPySDL1HostEndMainLoop(void);
void OVAndroidSDL1SetKeepAudioInBackground(int keep);
int OVRenPySDL1HostConfigureAudioPolicy(void);
int OVRenPySDL1HostForwardLifecycle(uint32_t type, const OVRenPyLifecycleDetailsV1 *details);

/* ---- Window, geometry and EGL ---- */

/* Argument of OVRenPySDL1HostCreateGL; written by the video driver. */
typedef struct HostGLRequest {
  uint32_t size; /* at least 40 */
  int32_t client_version;
  int32_t red_bits, green_bits, blue_bits, alpha_bits;
  int32_t depth_bits;
  int32_t stencil_bits;
  int32_t double_buffer; /* not read */
  int32_t swap_control;  /* above 0: swap interval 1, otherwise 0 */
} HostGLRequest;
#define OV_SDL1_GL_REQUEST_SIZE 40u
OV_ASSERT_SIZE(HostGLRequest, 40);
OV_ASSERT_OFFSET(HostGLRequest, client_version, 4);
OV_ASSERT_OFFSET(HostGLRequest, red_bits, 8);
OV_ASSERT_OFFSET(HostGLRequest, alpha_bits, 20);
OV_ASSERT_OFFSET(HostGLRequest, depth_bits, 24);
OV_ASSERT_OFFSET(HostGLRequest, stencil_bits, 28);
OV_ASSERT_OFFSET(HostGLRequest, double_buffer, 32);
OV_ASSERT_OFFSET(HostGLRequest, swap_control, 36);

/* Out-record of OVRenPySDL1HostCopyGeometry: OVRenPyHostGeometryV1's first 36 bytes, then the
 * pixel size. */
typedef struct HostGeometry {
  uint32_t size; /* the caller sets at least 44; the copy writes 44 */
  float width, height;
  float scale;
  float insets[4];
  uint32_t orientation;
  int32_t pixel_width, pixel_height;
} HostGeometry;
#define OV_SDL1_HOST_GEOMETRY_SIZE 44u
OV_ASSERT_SIZE(HostGeometry, 44);
OV_ASSERT_OFFSET(HostGeometry, scale, 12);
OV_ASSERT_OFFSET(HostGeometry, insets, 16);
OV_ASSERT_OFFSET(HostGeometry, orientation, 32);
OV_ASSERT_OFFSET(HostGeometry, pixel_width, 36);
OV_ASSERT_OFFSET(HostGeometry, pixel_height, 40);

void OVAndroidSDL1WakeVideo(void);
void OVAndroidSDL1SetPaused(int paused);
void OVAndroidSDL1SetWindow(ANativeWindow *window);
int OVRenPySDL1HostSetView(void *view);
int OVRenPySDL1HostClearView(const void *view);
int OVRenPySDL1HostUpdateGeometry(const OVRenPyHostGeometryV1 *geometry);
int OVRenPySDL1HostCopyGeometry(HostGeometry *out);
int OVRenPySDL1HostCreateGL(const HostGLRequest *request);
void OVRenPySDL1HostDestroyGL(void);
int OVRenPySDL1HostMakeGLCurrent(void);
int OVRenPySDL1HostSwapGLBuffers(void);
void *OVRenPySDL1HostResolveGLSymbol(const char *name);
int OVRenPySDL1HostHasGL(void);

/* ---- The core, for the Python 2.7 substrate's audio reset ---- */
uint32_t OVRenPySDL1_SDL_WasInit(uint32_t flags);
void OVRenPySDL1_SDL_QuitSubSystem(uint32_t flags);
void OVRenPySDL1_SDL_AudioQuit(void);

#ifdef __cplusplus
}
#endif

#endif
