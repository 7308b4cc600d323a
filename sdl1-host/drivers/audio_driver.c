/* The SDL 1.2 core's only audio driver, "aaudio": hands the core's mixing buffer to the host
 * audio (one AAudio stream). C, because the core's driver headers use `this` as a name. */
#include "SDL_config.h"

#include "SDL_audio.h"
#include "audio/SDL_sysaudio.h"

/* Lends the host's own audio buffers to the core, so the core mixes straight into them and nothing
   is copied here. Opening starts the host stream and takes the first buffer. After that the core's
   audio thread submits each mixed buffer and waits for the next. The held pointer and length are
   the only state kept between these steps, and a null pointer means that no buffer is held. */
#define _THIS SDL_AudioDevice *this

#include "ov_renpy/sdl1_host.h"

struct SDL_PrivateAudioData {
  Uint8 *buffer; /* held host buffer, or NULL */
  int length;    /* bytes */
};

#define held (this->hidden)

static int AndroidAudio_Available(void) { return 1; }

static void AndroidAudio_Release(_THIS) {
  held->buffer = NULL;
  held->length = 0;
}

static int AndroidAudio_OpenAudio(_THIS, SDL_AudioSpec *spec) {
  HostAudioSpec host;
  Uint8 *buffer = NULL;
  Sint32 length = 0;
  /* Three formats pass: unsigned 8-bit and signed 16-bit in either byte order. The flags below
     tell only these three apart. AUDIO_S16MSB, for instance, becomes 16 bits, is_signed 1 and
     little_endian 0. */
  if (spec == NULL || (spec->format != AUDIO_U8 && spec->format != AUDIO_S16LSB && spec->format != AUDIO_S16MSB)) {
    SDL_SetError("SDL 1 iOS audio format is unsupported");
    return -1;
  }
  SDL_memset(&host, 0, sizeof host);
  host.size = OV_SDL1_AUDIO_SPEC_SIZE;
  host.frequency = (uint32_t)spec->freq;
  host.channels = spec->channels;
  host.bits = spec->format == AUDIO_U8 ? 8 : 16;
  host.is_signed = spec->format != AUDIO_U8;
  host.little_endian = spec->format != AUDIO_S16MSB;
  host.buffer_bytes = spec->size;
  host.silence = spec->silence;
  if (OVRenPySDL1HostOpenAudio(&host) != OV_SDL1_OK) {
    SDL_SetError("SDL 1 iOS AudioQueue creation failed");
    return -1;
  }
  /* Opening succeeds only with a buffer in hand, so the core has somewhere to mix from the start.
     If none comes, the stream opened just above is closed again. */
  if (OVRenPySDL1HostAcquireAudioBuffer(&buffer, &length) != OV_SDL1_OK) {
    OVRenPySDL1HostCloseAudio();
    SDL_SetError("SDL 1 iOS could not acquire the first audio buffer");
    return -1;
  }
  held->buffer = buffer;
  held->length = length;
  return 0;
}

/* The core's audio thread, before each mix. */
static void AndroidAudio_WaitAudio(_THIS) {
  for (;;) {
    Uint8 *buffer = NULL;
    Sint32 length = 0;
    const int result = OVRenPySDL1HostAcquireAudioBuffer(&buffer, &length);
    if (result == OV_SDL1_OK) {
      held->buffer = buffer;
      held->length = length;
      return;
    }
    /* OV_SDL1_UNAVAILABLE means try again while the device is enabled. Any other failure disables
       it, which also ends this loop. */
    if (result != OV_SDL1_UNAVAILABLE) this->enabled = 0;
    if (!this->enabled) break;
  }
  AndroidAudio_Release(this); /* the core then mixes into its own scratch buffer */
}

static Uint8 *AndroidAudio_GetAudioBuf(_THIS) { return held->buffer; }

static void AndroidAudio_PlayAudio(_THIS) {
  /* The pointer is dropped whether or not the submit succeeds, so a buffer that was handed back is
     not mixed into again. */
  if (held->buffer != NULL && OVRenPySDL1HostSubmitAudioBuffer() != OV_SDL1_OK) this->enabled = 0;
  AndroidAudio_Release(this);
}

static void AndroidAudio_WaitDone(_THIS) {
  (void)this;
  OVRenPySDL1HostWaitForAudioDrain();
}

static void AndroidAudio_CloseAudio(_THIS) {
  /* Forgotten before the stream closes, so no pointer into a closed stream stays behind. */
  AndroidAudio_Release(this);
  OVRenPySDL1HostCloseAudio();
}

static void AndroidAudio_DeleteDevice(SDL_AudioDevice *device) {
  SDL_free(device->hidden);
  SDL_free(device);
}

static SDL_AudioDevice *AndroidAudio_CreateDevice(int devindex) {
  SDL_AudioDevice *this;
  (void)devindex;
  this = (SDL_AudioDevice *)SDL_calloc(1, sizeof(SDL_AudioDevice));
  if (this != NULL) this->hidden = (struct SDL_PrivateAudioData *)SDL_calloc(1, sizeof(struct SDL_PrivateAudioData));
  if (this == NULL || this->hidden == NULL) {
    SDL_OutOfMemory();
    if (this != NULL) SDL_free(this);
    return NULL;
  }
  this->OpenAudio = AndroidAudio_OpenAudio;
  this->WaitAudio = AndroidAudio_WaitAudio;
  this->GetAudioBuf = AndroidAudio_GetAudioBuf;
  this->PlayAudio = AndroidAudio_PlayAudio;
  this->WaitDone = AndroidAudio_WaitDone;
  this->CloseAudio = AndroidAudio_CloseAudio;
  this->free = AndroidAudio_DeleteDevice;
  return this;
}

AudioBootStrap AndroidSDL1_AudioBootStrap = {"aaudio", "Orvale Android AAudio", AndroidAudio_Available,
                                             AndroidAudio_CreateDevice};
