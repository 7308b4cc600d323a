// Rules of the host audio that tests pin directly: which specs are accepted and how one mix
// buffer becomes signed 16-bit samples at a volume.
#ifndef OV_SDL1_HOST_AUDIO_CONVERT_H
#define OV_SDL1_HOST_AUDIO_CONVERT_H

#include <cstddef>
#include <cstdint>

#include "ov_renpy/sdl1_host.h"

namespace ov_sdl1 {

bool AudioSpecIsValid(const HostAudioSpec *spec);

// out holds mix_bytes / (bits / 8) samples.
void ConvertSamples(const HostAudioSpec &spec, const uint8_t *mix, size_t mix_bytes, float volume, int16_t *out);

}  // namespace ov_sdl1

#endif
