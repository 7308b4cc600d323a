/* The platform channel: the session's gate for the Android platform services module (its token,
 * permission bits and the URL schemes open_url may open, plus the services themselves). One record
 * lives in each runtime; at most one is active in the process, named by an atomic slot.
 *
 * Threads: every operation but platform_channel_init requires the engine's main thread and
 * answers -1 elsewhere; the token and the active slot are atomic because the module's methods
 * read them while a session runs. */
#ifndef OV_PYTHONHOST_PLATFORM_CHANNEL_H
#define OV_PYTHONHOST_PLATFORM_CHANNEL_H

#ifndef __cplusplus
#include <stdatomic.h>
#endif
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

typedef int (*OVPlatformOpenService)(void *user, const char *url); /* non-zero: opened */
typedef int (*OVPlatformSpeakService)(void *user, const char *text, size_t length); /* non-zero: accepted */
typedef void (*OVPlatformStopSpeechService)(void *user);

#ifdef __cplusplus
extern "C" {
#endif

/* C++ callers (tests) see the record as opaque; it holds C atomics. */
typedef struct OVRenPyPlatformChannel OVRenPyPlatformChannel;
#ifndef __cplusplus
struct OVRenPyPlatformChannel {
  _Atomic uint64_t token; /* non-zero exactly while claimed */
  uint32_t permission_bits;
  char *feature_list; /* owned; null until configured */
  OVPlatformOpenService open_service;
  void *open_user;
  OVPlatformSpeakService speak_service;
  OVPlatformStopSpeechService stop_speech_service;
  void *speech_user;
};
#endif

/* Zeroes the record and installs the services; null ones become the host bridge's (speak and
 * stop only when both are null). */
void platform_channel_init(OVRenPyPlatformChannel *channel, OVPlatformOpenService open_service, void *open_user,
                           OVPlatformSpeakService speak_service, OVPlatformStopSpeechService stop_service,
                           void *speech_user);
/* Stores the bits (below 8) and a copy of the feature list (empty for null): 0 / -1. */
int platform_channel_configure(OVRenPyPlatformChannel *channel, uint32_t bits, const char *feature_list);
/* Unclaimed and inactive only: frees the list and zeroes the record. 0 / -1. */
int platform_channel_reset(OVRenPyPlatformChannel *channel);
/* Installs the channel as the active one with a fresh token: 0 / -1. */
int platform_channel_claim(OVRenPyPlatformChannel *channel);
/* Empties the active slot, clears the token and stops speech: 0 / -1. */
int platform_channel_release(OVRenPyPlatformChannel *channel);
/* The active channel, or null. */
OVRenPyPlatformChannel *platform_channel_active(void);
/* The channel's current token (0 while unclaimed); any thread. */
uint64_t platform_channel_token(const OVRenPyPlatformChannel *channel);
/* Whether the scheme (length bytes) is one of the feature list's tokens, exactly. */
bool platform_channel_allows_scheme(const OVRenPyPlatformChannel *channel, const char *scheme, size_t length);

#ifdef __cplusplus
}
#endif

#endif
