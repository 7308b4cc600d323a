/* Service requests of the platform module: opening an URL, speaking a text, stopping speech.
 * A request carries the channel and the token it was made under; it acts only while both are
 * still current, so a request of one session never acts in another.
 *
 * Made on any thread with the interpreter lock held. On the engine main thread a request runs at
 * once; elsewhere it is posted to the host's main-thread queue, which runs and frees it (and
 * drops its answer), and the caller is told it was accepted. */
#ifndef OV_PYTHONHOST_PLATFORM_REQUESTS_H
#define OV_PYTHONHOST_PLATFORM_REQUESTS_H

#include <stddef.h>
#include <stdint.h>

#include "platform_channel.h"

enum { PLATFORM_REQUEST_OPEN_URL = 0, PLATFORM_REQUEST_SPEAK = 1, PLATFORM_REQUEST_STOP_SPEECH = 2 };

/* 1 done or accepted, 0 refused, -1 out of memory. */
int platform_submit_request(OVRenPyPlatformChannel *channel, uint64_t token, uint32_t kind, const char *text,
                            size_t length);

#endif
