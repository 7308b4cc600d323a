/*
 * Turns a speak, open-URL or stop-speech request into a call of the channel's own service
 * function, directly on the engine main thread or through a heap copy posted to it. The session
 * test runs at submission and again just before the service call, because a posted request may
 * wait until its session has ended.
 */
#include "platform_requests.h"

#include <stdbool.h>
#include <stdlib.h>
#include <string.h>

#include "host_bridge_client.h"

typedef struct PlatformRequest {
  OVRenPyPlatformChannel *channel;
  uint64_t token;
  uint32_t kind;
  uint64_t length;
  char text[]; /* length bytes and a NUL */
} PlatformRequest;

/* Token 0 never matches, so a handle made without an active channel stays refused when a channel
   appears later. */
static bool current(const OVRenPyPlatformChannel *channel, uint64_t token) {
  return channel != NULL && token != 0 && platform_channel_active() == channel &&
         platform_channel_token(channel) == token;
}

static bool run_request(const PlatformRequest *request) {
  OVRenPyPlatformChannel *channel = request->channel;
  if (!current(channel, request->token)) return false;
  switch (request->kind) {
    case PLATFORM_REQUEST_SPEAK:
      return channel->speak_service(channel->speech_user, request->text, (size_t)request->length) != 0;
    case PLATFORM_REQUEST_OPEN_URL: {
      const char *colon = strchr(request->text, ':');
      if (colon == NULL || !platform_channel_allows_scheme(channel, request->text, (size_t)(colon - request->text)))
        return false;
      return channel->open_service(channel->open_user, request->text) != 0;
    }
    default:
      channel->stop_speech_service(channel->speech_user);
      return true;
  }
}

/* The callback owns the request, so it frees it even when the session test refused it. */
static void run_posted_request(void *arg) {
  run_request(arg);
  free(arg);
}

int platform_submit_request(OVRenPyPlatformChannel *channel, uint64_t token, uint32_t kind, const char *text,
                            size_t length) {
  if (!current(channel, token)) return 0;
  PlatformRequest *request = malloc(sizeof *request + length + 1);
  if (request == NULL) return -1;
  request->channel = channel;
  request->token = token;
  request->kind = kind;
  request->length = length;
  memcpy(request->text, text, length);
  request->text[length] = '\0';
  if (host_bridge_is_main_thread()) {
    bool answer = run_request(request);
    free(request);
    return answer ? 1 : 0;
  }
  host_bridge_post_main_task(request, run_posted_request);
  return 1;
}
