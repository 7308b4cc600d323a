// The frame-size limit's cost per frame: a 1920 x 1080 frame from FFmpeg's rawvideo decoder scaled
// into the box 1280x720, beside a 1280 x 720 frame that already fits and is passed as decoded (the
// decoder's own cost).
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
}

#include <cstdlib>
#include <cstring>
#include <vector>

#include "movie_frame_limit.h"

namespace {

// Sets the limit, opens a decoder for the given size, then times one send and one limited receive
// per iteration. Both benchmarks share this path, so their difference comes from the input size
// and the scaling it triggers.
void ReceiveFrames(benchmark::State &state, int width, int height) {
  setenv("ORVALE_RENPY_MOVIE_FRAME_LIMIT", "1280x720", 1);
  const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_RAWVIDEO);
  AVCodecContext *context = avcodec_alloc_context3(codec);
  // Raw video carries no header, so the decoder must be told the size and pixel format before it
  // is opened.
  context->width = width;
  context->height = height;
  context->pix_fmt = AV_PIX_FMT_YUV420P;
  if (avcodec_open2(context, codec, nullptr) < 0) {
    state.SkipWithError("no rawvideo decoder");
    return;
  }
  // Alignment 1 means rows without padding: 1920 x 1080 in YUV420P takes 1920 * 1080 * 3 / 2 =
  // 3110400 bytes.
  std::vector<uint8_t> raw(av_image_get_buffer_size(AV_PIX_FMT_YUV420P, width, height, 1));
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i * 31);
  AVPacket *packet = av_packet_alloc();
  AVFrame *frame = av_frame_alloc();
  int out_width = 0;
  for (auto _ : state) {
    // Allocating and filling the packet is part of the timed loop, so the larger frame also pays
    // for a larger copy.
    av_new_packet(packet, static_cast<int>(raw.size()));
    memcpy(packet->data, raw.data(), raw.size());
    avcodec_send_packet(context, packet);
    av_packet_unref(packet);
    if (receive_frame_limited(context, frame) != 0) {
      state.SkipWithError("no frame");
      break;
    }
    // Read before the unref, which resets the frame's fields. The reported width should be 1280 in
    // both benchmarks; 1920 would mean the frame was passed unscaled.
    out_width = frame->width;
    av_frame_unref(frame);
  }
  state.counters["output_width"] = out_width;
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&context);
}

void BM_Frame1080pLimitedTo720p(benchmark::State &state) { ReceiveFrames(state, 1920, 1080); }
void BM_Frame720pAlreadyFits(benchmark::State &state) { ReceiveFrames(state, 1280, 720); }

BENCHMARK(BM_Frame720pAlreadyFits)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame1080pLimitedTo720p)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
