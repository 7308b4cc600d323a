/*
 * Moves a channel through init, configure, claim and release around one process-wide slot. Claim
 * publishes a channel whose services are all set, and release withdraws it; configure and reset
 * refuse a channel that is claimed or active, so its list and bits stay fixed while in use. These
 * four check for the main thread, while the slot, token and scheme queries do not.
 */
#include "platform_channel.h"

#include <stdbool.h>
#include <stdlib.h>
#include <string.h>

#include "host_bridge_client.h"
#include "runtime_abi_rules.h"

static _Atomic(OVRenPyPlatformChannel *) active_channel;
static _Atomic uint64_t token_counter;

/* Three bits, so 0 to 7 are accepted. */
static const uint32_t permission_limit = 8u;

static int default_open(void *user, const char *url) {
  (void)user;
  return host_bridge_open_url(url);
}

static int default_speak(void *user, const char *text, size_t length) {
  (void)user;
  return host_bridge_speak(text, length);
}

static void default_stop_speech(void *user) {
  (void)user;
  host_bridge_stop_speech();
}

void platform_channel_init(OVRenPyPlatformChannel *channel, OVPlatformOpenService open_service, void *open_user,
                           OVPlatformSpeakService speak_service, OVPlatformStopSpeechService stop_service,
                           void *speech_user) {
  if (channel == NULL) return;
  memset(channel, 0, sizeof *channel);
  atomic_init(&channel->token, 0);
  channel->open_service = open_service != NULL ? open_service : default_open;
  channel->open_user = open_user;
  /* The speech services are replaced as a pair. With just one given, the other stays null and
     platform_channel_claim refuses the channel. */
  if (speak_service == NULL && stop_service == NULL) {
    channel->speak_service = default_speak;
    channel->stop_speech_service = default_stop_speech;
  } else {
    channel->speak_service = speak_service;
    channel->stop_speech_service = stop_service;
  }
  channel->speech_user = speech_user;
}

static bool claimed_or_active(OVRenPyPlatformChannel *channel) {
  return atomic_load(&channel->token) != 0 || atomic_load(&active_channel) == channel;
}

int platform_channel_configure(OVRenPyPlatformChannel *channel, uint32_t bits, const char *feature_list) {
  if (channel == NULL || !host_bridge_is_main_thread()) return -1;
  if (bits >= permission_limit || !ov_renpy_feature_list_valid(feature_list) || claimed_or_active(channel)) return -1;
  /* Copied before the old list is freed, so a failed allocation leaves the channel as it was. */
  char *copy = strdup(feature_list != NULL ? feature_list : "");
  if (copy == NULL) return -1;
  free(channel->feature_list);
  channel->feature_list = copy;
  channel->permission_bits = bits;
  return 0;
}

int platform_channel_reset(OVRenPyPlatformChannel *channel) {
  if (channel == NULL || !host_bridge_is_main_thread() || claimed_or_active(channel)) return -1;
  free(channel->feature_list);
  /* The services go too, so the channel cannot be claimed until platform_channel_init runs again. */
  memset(channel, 0, sizeof *channel);
  atomic_init(&channel->token, 0);
  return 0;
}

static uint64_t next_token(void) {
  uint64_t token;
  /* Zero means unclaimed, so it is skipped when the counter wraps. */
  do token = atomic_fetch_add(&token_counter, 1) + 1;
  while (token == 0);
  return token;
}

int platform_channel_claim(OVRenPyPlatformChannel *channel) {
  if (channel == NULL || !host_bridge_is_main_thread()) return -1;
  if (channel->open_service == NULL || channel->speak_service == NULL || channel->stop_speech_service == NULL)
    return -1;
  if (atomic_load(&active_channel) != NULL) return -1;
  /* Stored before the slot is filled, so whoever finds the channel active also finds its token; a
     lost exchange takes it back. */
  atomic_store(&channel->token, next_token());
  OVRenPyPlatformChannel *expected = NULL;
  if (!atomic_compare_exchange_strong(&active_channel, &expected, channel)) {
    atomic_store(&channel->token, 0);
    return -1;
  }
  return 0;
}

int platform_channel_release(OVRenPyPlatformChannel *channel) {
  if (channel == NULL || !host_bridge_is_main_thread()) return -1;
  OVRenPyPlatformChannel *expected = channel;
  /* Fails unless this very channel is active. The slot is emptied before the token is cleared, and
     speech stops last. */
  if (!atomic_compare_exchange_strong(&active_channel, &expected, NULL)) return -1;
  atomic_store(&channel->token, 0);
  channel->stop_speech_service(channel->speech_user);
  return 0;
}

OVRenPyPlatformChannel *platform_channel_active(void) { return atomic_load(&active_channel); }

uint64_t platform_channel_token(const OVRenPyPlatformChannel *channel) {
  /* The cast drops const for atomic_load; nothing is written. */
  return atomic_load(&((OVRenPyPlatformChannel *)channel)->token);
}

bool platform_channel_allows_scheme(const OVRenPyPlatformChannel *channel, const char *scheme, size_t length) {
  const char *p = channel->feature_list;
  if (p == NULL || length == 0) return false;
  while (*p != '\0') {
    const char *end = strchr(p, ',');
    size_t token_length = end != NULL ? (size_t)(end - p) : strlen(p);
    /* Lengths are compared first, so a prefix never matches: in "https,http" the scheme "http"
       passes over the first token and matches the second. The case must match too. */
    if (token_length == length && memcmp(p, scheme, length) == 0) return true;
    if (end == NULL) break;
    p = end + 1;
  }
  return false;
}
