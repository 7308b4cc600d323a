/* The exact-driver descriptor: names this build of the core and its drivers, so that the Python
 * 2.7 substrate's SDL 1.2 backend uses and tears down only the layer it was built for. */
#include "SDL_config.h"

#include "SDL.h"
#include "video/SDL_sysvideo.h"

#include "ov_renpy/sdl1_driver_descriptor.h"

extern SDL_VideoDevice *current_video;

static Uint32 DescriptorWasInit(Uint32 flags) { return SDL_WasInit(flags); }
static int DescriptorVideoActive(void) { return current_video != NULL ? 1 : 0; }
static void DescriptorQuit(void) { SDL_Quit(); }

static const OVRenPySDL1DriverDescriptorV1 kDescriptor = {
    OV_SDL1_DRIVER_DESCRIPTOR_MAGIC,
    OV_SDL1_DRIVER_DESCRIPTOR_VERSION,
    OV_SDL1_DRIVER_DESCRIPTOR_SIZE,
    OV_SDL1_BUILD_IDENTITY_A,
    OV_SDL1_BUILD_IDENTITY_B,
    DescriptorWasInit,
    DescriptorVideoActive,
    DescriptorQuit,
};

const OVRenPySDL1DriverDescriptorV1 *OVRenPySDL1ExactDriverDescriptor(void) { return &kDescriptor; }
