// The movie frame-size limit on frames of any size a game's movie may carry, decoded by FFmpeg's
// rawvideo decoder from bytes of the input, one decoder thread's scratch serving frame after
// frame of changing sizes. A planar 4:2:0 frame larger than the box comes out inside it, even,
// at least 2 x 2, its planes readable for all their rows; other frames, and frames so thin that
// scaling would leave less than two rows, come out as decoded.
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
}

#include "fuzz_input.h"
#include "movie_clip.h"
#include "movie_frame_limit.h"

namespace {

constexpr int kLong = 48, kShort = 32;  // the box, "48x32"

bool InDecoderBuffer(const AVFrame *frame, int plane) {
  for (int i = 0; i < AV_NUM_DATA_POINTERS && frame->buf[i] != nullptr; ++i) {
    if (frame->data[plane] >= frame->buf[i]->data && frame->data[plane] < frame->buf[i]->data + frame->buf[i]->size)
      return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  (void)argc, (void)argv;
  setenv("ORVALE_RENPY_MOVIE_FRAME_LIMIT", "32x48", 1);  // either order
  av_log_set_level(AV_LOG_QUIET);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  OvFuzzInput in = {data, size};
  static const AVPixelFormat formats[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV420P,
                                          AV_PIX_FMT_NV12, AV_PIX_FMT_RGB24, AV_PIX_FMT_YUV444P};
  const AVPixelFormat format = formats[ov_fuzz_u8(&in) % 6];
  // Mostly sizes around the box; sometimes up to 1024 a side.
  const uint8_t wide = ov_fuzz_u8(&in);
  uint16_t w16, h16;
  ov_fuzz_take(&in, &w16, sizeof w16);
  ov_fuzz_take(&in, &h16, sizeof h16);
  const int modulus = wide < 0xE0 ? 160 : 1024;
  const int width = 1 + w16 % modulus, height = 1 + h16 % modulus;

  AVCodecContext *context = RawVideoDecoder(width, height, format);
  OV_FUZZ_CHECK(context != nullptr);
  std::vector<uint8_t> bytes = RawFrame(width, height, format);
  for (size_t i = 0; i < bytes.size() && in.size > 0; ++i) bytes[i] = ov_fuzz_u8(&in);
  AVPacket *packet = av_packet_alloc();
  OV_FUZZ_CHECK(av_new_packet(packet, static_cast<int>(bytes.size())) == 0);
  std::memcpy(packet->data, bytes.data(), bytes.size());
  AVFrame *frame = av_frame_alloc();
  OV_FUZZ_CHECK(avcodec_send_packet(context, packet) == 0);
  OV_FUZZ_CHECK(receive_frame_limited(context, frame) == 0);

  const int long_side = width > height ? width : height, short_side = width > height ? height : width;
  const bool fits = long_side <= kLong && short_side <= kShort;
  const bool unchanged = frame->width == width && frame->height == height && InDecoderBuffer(frame, 0);
  if (format != AV_PIX_FMT_YUV420P || fits) {
    OV_FUZZ_CHECK(unchanged);
  } else if (unchanged) {
    OV_FUZZ_CHECK(short_side * static_cast<double>(kLong) / long_side < 2.0);
  } else {
    const int w = frame->width, h = frame->height;
    OV_FUZZ_CHECK(w >= 2 && h >= 2 && w % 2 == 0 && h % 2 == 0);
    OV_FUZZ_CHECK((w > h ? w : h) <= kLong && (w > h ? h : w) <= kShort);
    OV_FUZZ_CHECK(w <= width && h <= height);
    unsigned sum = 0;
    const int rows[3] = {h, h / 2, h / 2}, columns[3] = {w, w / 2, w / 2};
    for (int p = 0; p < 3; ++p) {
      OV_FUZZ_CHECK(!InDecoderBuffer(frame, p) && frame->linesize[p] >= columns[p]);
      for (int y = 0; y < rows[p]; ++y)
        for (int x = 0; x < columns[p]; ++x) sum += frame->data[p][y * frame->linesize[p] + x];
    }
    (void)sum;
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&context);
  return 0;
}
