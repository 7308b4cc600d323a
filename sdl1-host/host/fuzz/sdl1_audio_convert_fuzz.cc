// The SDL 1.2 layer's audio spec rule and mix conversion, with any spec the audio driver could
// write: a spec is taken exactly when its fields are in range and its buffer holds whole frames,
// and an accepted buffer converts into exactly buffer_bytes / (bits / 8) samples, every one of
// them written (two runs over differently filled outputs agree), at full volume each the
// format's own sample, at no volume silence, and in between never louder.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_input.h"
#include "host/host_audio_convert.h"

namespace {

int16_t FullVolumeSample(const HostAudioSpec &spec, const uint8_t *mix, size_t i) {
  uint16_t raw;
  if (spec.bits == 8) {
    raw = static_cast<uint16_t>(mix[i] << 8);
  } else {
    const uint8_t first = mix[2 * i], second = mix[2 * i + 1];
    raw = spec.little_endian ? static_cast<uint16_t>(first | second << 8) : static_cast<uint16_t>(first << 8 | second);
  }
  return static_cast<int16_t>(spec.is_signed ? raw : raw ^ 0x8000);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  OvFuzzInput in = {data, size};
  HostAudioSpec spec;
  std::memset(&spec, 0, sizeof spec);
  // Small values most of the time, so that accepted specs are common; any value otherwise.
  auto field = [&in](uint32_t small) {
    const uint8_t pick = ov_fuzz_u8(&in);
    return pick < 0xF0 ? pick % small : ov_fuzz_u32(&in);
  };
  spec.size = ov_fuzz_u8(&in) < 0xF0 ? OV_SDL1_AUDIO_SPEC_SIZE : ov_fuzz_u8(&in);
  spec.frequency = field(4) * 11025;
  spec.channels = field(10);
  spec.bits = field(3) * 8;
  spec.is_signed = ov_fuzz_u8(&in) & 1;
  spec.little_endian = ov_fuzz_u8(&in) & 1;
  spec.buffer_bytes = field(4097);
  spec.silence = ov_fuzz_u8(&in);
  const float volume = static_cast<float>(ov_fuzz_u8(&in)) / 255.0f;  // as the setter clamps it

  const bool in_range = spec.size >= OV_SDL1_AUDIO_SPEC_SIZE && spec.frequency != 0 && spec.channels >= 1 &&
                        spec.channels <= OV_SDL1_AUDIO_CHANNELS_MAX && (spec.bits == 8 || spec.bits == 16) &&
                        spec.buffer_bytes >= 1 && spec.buffer_bytes <= OV_SDL1_AUDIO_BUFFER_LIMIT;
  const bool whole_frames = in_range && spec.buffer_bytes % (spec.bits / 8 * spec.channels) == 0;
  OV_FUZZ_CHECK(ov_sdl1::AudioSpecIsValid(&spec) == whole_frames);
  OV_FUZZ_CHECK(!ov_sdl1::AudioSpecIsValid(nullptr));
  if (!whole_frames) return 0;

  // The mix buffer as the host sizes it, filled from the rest of the input.
  std::vector<uint8_t> mix(spec.buffer_bytes);
  for (size_t i = 0; i < mix.size(); ++i) mix[i] = in.size ? in.data[i % in.size] : spec.silence;
  const size_t count = spec.buffer_bytes / (spec.bits / 8);
  std::vector<int16_t> first(count, 0x5A5A), second(count, -0x5A5B);
  ov_sdl1::ConvertSamples(spec, mix.data(), mix.size(), volume, first.data());
  ov_sdl1::ConvertSamples(spec, mix.data(), mix.size(), volume, second.data());
  OV_FUZZ_CHECK(first == second);
  for (size_t i = 0; i < count; ++i) {
    const int full = FullVolumeSample(spec, mix.data(), i);
    const int got = first[i];
    if (volume == 1.0f) {
      OV_FUZZ_CHECK(got == full);
    } else if (volume == 0.0f) {
      OV_FUZZ_CHECK(got == 0);
    } else {
      OV_FUZZ_CHECK((full >= 0 ? got >= 0 && got <= full : got <= 0 && got >= full));
    }
  }
  return 0;
}
