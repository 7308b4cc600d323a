/*
 * Decides which audio specs are accepted and turns one mix buffer of 8- or 16-bit samples into
 * signed 16-bit at a volume. The conversion divides by the sample width unchecked, so it relies on
 * a spec that passed the validity check.
 */
#include "host/host_audio_convert.h"

#include <cmath>
#include <cstring>

namespace ov_sdl1 {

bool AudioSpecIsValid(const HostAudioSpec *spec) {
  if (spec == nullptr || spec->size < OV_SDL1_AUDIO_SPEC_SIZE) return false;
  if (spec->frequency == 0 || spec->channels < 1 || spec->channels > OV_SDL1_AUDIO_CHANNELS_MAX) return false;
  if (spec->bits != 8 && spec->bits != 16) return false;
  if (spec->buffer_bytes < 1 || spec->buffer_bytes > OV_SDL1_AUDIO_BUFFER_LIMIT) return false;
  // Bits and channels are known to be nonzero by here. 16-bit stereo has 4-byte frames, so 4096
  // bytes pass and 4098 do not.
  return spec->buffer_bytes % (spec->bits / 8 * spec->channels) == 0;
}

void ConvertSamples(const HostAudioSpec &spec, const uint8_t *mix, size_t mix_bytes, float volume, int16_t *out) {
  const size_t count = mix_bytes / (spec.bits / 8);
  if (volume <= 0.0005f) {
    std::memset(out, 0, count * sizeof(int16_t));
    return;
  }
  const bool scale = volume < 0.9995f;
  for (size_t i = 0; i < count; ++i) {
    uint16_t raw;
    if (spec.bits == 8) {
      raw = static_cast<uint16_t>(mix[i] << 8);
    } else {
      const uint8_t a = mix[2 * i], b = mix[2 * i + 1];
      raw = spec.little_endian ? static_cast<uint16_t>(a | (b << 8)) : static_cast<uint16_t>((a << 8) | b);
    }
    // Flipping the top bit recentres unsigned samples: 8-bit 0x80 became 0x8000 above and ends as
    // 0, silence.
    if (!spec.is_signed) raw ^= 0x8000;
    int16_t value = static_cast<int16_t>(raw);
    if (scale) {
      float v = static_cast<float>(value) * volume;
      v = std::fmin(std::fmax(v, -32768.0f), 32767.0f);
      value = static_cast<int16_t>(v);  // truncates toward zero
    }
    out[i] = value;
  }
}

}  // namespace ov_sdl1
