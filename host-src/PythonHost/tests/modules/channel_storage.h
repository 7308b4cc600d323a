// Channel records for the tests: C++ sees them as opaque (they hold C atomics), so their storage
// lives in C. Each index names one static record.
#pragma once

extern "C" {
#include "control_channel.h"
#include "platform_channel.h"

OVRenPyControlChannel *test_control_channel(unsigned index);   // index 0..3
OVRenPyPlatformChannel *test_platform_channel(unsigned index); // index 0..3
}
