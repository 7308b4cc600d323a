/*
 * Hands out one of four static records per channel type, masking the index with 3 so that 5 would
 * land on record 1 and not past the array.
 */
#include "control_channel.h"
#include "platform_channel.h"

/* The C side of channel_storage.h; test thread only. */
OVRenPyControlChannel *test_control_channel(unsigned index);
OVRenPyPlatformChannel *test_platform_channel(unsigned index);

static OVRenPyControlChannel control_channels[4];
static OVRenPyPlatformChannel platform_channels[4];

OVRenPyControlChannel *test_control_channel(unsigned index) { return &control_channels[index & 3u]; }
OVRenPyPlatformChannel *test_platform_channel(unsigned index) { return &platform_channels[index & 3u]; }
