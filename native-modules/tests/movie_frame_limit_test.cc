// The frame-size limit on frames FFmpeg's own decoders produce: the configuration read once per
// process (each case is a process of its own), frames scaled into the box or passed untouched.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "movie_clip.h"
#include "movie_frame_limit.h"

namespace {

// Runs raw pictures through an FFmpeg decoder and receive_frame_limited, then checks the size,
// strides, plane positions and pixel values that come back. SetLimit writes the environment
// variable, DecodeRaw sends one packet and receives one frame, and Decoded carries the context,
// the frame and the result between the steps. The variable has to be set before the first video
// frame of the process, because a later change would not be seen. A frame that fits must still
// point into the decoder's buffers, while a scaled one must point into a buffer that belongs to
// the decoding thread.
constexpr const char *kLimitVariable = "ORVALE_RENPY_MOVIE_FRAME_LIMIT";

// Null removes the variable, which is a different case from setting it to an empty string; the
// table below tests both. Overwriting is on, so a second call in one test replaces the first
// value.
void SetLimit(const char *value) {
  if (value == nullptr)
    unsetenv(kLimitVariable);
  else
    setenv(kLimitVariable, value, 1);
}

struct Decoded {
  AVCodecContext *context = nullptr;
  AVFrame *frame = av_frame_alloc();
  // Starts as a failure, so a DecodeRaw that returns early from one of its ASSERTs is not taken
  // for a decoded frame. Such an ASSERT leaves only the helper, and the test body goes on.
  int result = -1;
  ~Decoded() {
    av_frame_free(&frame);
    avcodec_free_context(&context);
  }
  // Whether plane p still points into the decoder's own buffers.
  bool PlaneInDecoderBuffer(int p) const {
    // A frame fills buf from the front, so the first null entry ends the search. The range test is
    // half-open and also accepts a plane that starts in the middle of a buffer, as U and V do when
    // all planes share one.
    for (int i = 0; i < AV_NUM_DATA_POINTERS && frame->buf[i] != nullptr; ++i)
      if (frame->data[p] >= frame->buf[i]->data && frame->data[p] < frame->buf[i]->data + frame->buf[i]->size)
        return true;
    return false;
  }
};

// Decodes one raw frame through the limit.
void DecodeRaw(Decoded &d, int width, int height, int pixel_format = AV_PIX_FMT_YUV420P) {
  // The context is opened once and then reused, so pixel_format counts only on the first call for
  // a given Decoded.
  if (d.context == nullptr) d.context = RawVideoDecoder(width, height, pixel_format);
  ASSERT_NE(d.context, nullptr);
  // Raw video carries no size of its own. Setting it for each packet lets one context decode
  // 300x300 and then 400x200.
  d.context->width = width;
  d.context->height = height;
  std::vector<uint8_t> bytes = RawFrame(width, height, pixel_format);
  AVPacket *packet = av_packet_alloc();
  ASSERT_EQ(av_new_packet(packet, static_cast<int>(bytes.size())), 0);
  memcpy(packet->data, bytes.data(), bytes.size());
  // An arbitrary mark that shows whether the timestamp survives the scaling.
  packet->pts = 7;
  ASSERT_EQ(avcodec_send_packet(d.context, packet), 0);
  av_packet_free(&packet);
  av_frame_unref(d.frame);
  // Stored rather than asserted, so that each test decides what to expect.
  d.result = receive_frame_limited(d.context, d.frame);
}

// One row: the limit text, the input size and the expected output. A y_stride of 0 marks a frame
// that must pass untouched, and chroma_stride is then not looked at.
struct LimitCase {
  const char *name;
  const char *limit; // null: unset
  int width, height;
  int out_width, out_height; // the input size: left alone
  int y_stride, chroma_stride;
};

// Malformed or out-of-range text means no limit. 4294968576 is 2^32 + 1280, so a parser that cut
// it to 32 bits would wrongly accept 1280. Expected strides are the plane width rounded up to a
// multiple of 64: 720 gives 768, and its chroma width 360 gives 384. 4096x2160 in 1920x1080 scales
// to a height of 1012.5, expected as 1012. 16386x2 scales to about 1.9998 and is expected as 2, so
// plain truncation would fail. 33x3 would come out about 1.45 high, and is left alone.
const LimitCase kLimitCases[] = {
    {"Unset", nullptr, 1920, 1080, 1920, 1080, 0, 0},
    {"NoSeparator", "1280", 1920, 1080, 1920, 1080, 0, 0},
    {"UpperCaseSeparator", "1280X720", 1920, 1080, 1920, 1080, 0, 0},
    {"Suffix", "1280x720p", 1920, 1080, 1920, 1080, 0, 0},
    {"TrailingSpace", "1280x720 ", 1920, 1080, 1920, 1080, 0, 0},
    {"BelowMinimum", "15x720", 1920, 1080, 1920, 1080, 0, 0},
    {"AboveMaximum", "1280x16385", 1920, 1080, 1920, 1080, 0, 0},
    {"OverflowThatWrapsIntoRange", "4294968576x720", 1920, 1080, 1920, 1080, 0, 0},
    {"OverflowBeyondLong", "1280x99999999999999999999", 1920, 1080, 1920, 1080, 0, 0},
    {"Negative", "-1280x720", 1920, 1080, 1920, 1080, 0, 0},
    {"Empty", "", 1920, 1080, 1920, 1080, 0, 0},
    {"Garbage", "wide", 1920, 1080, 1920, 1080, 0, 0},
    {"SecondNumberMissing", "1280x", 1920, 1080, 1920, 1080, 0, 0},
    {"Landscape", "1280x720", 1920, 1080, 1280, 720, 1280, 640},
    {"Portrait", "1280x720", 1080, 1920, 720, 1280, 768, 384},
    {"EitherOrderIsTheSameBox", "720x1280", 1920, 1080, 1280, 720, 1280, 640},
    {"Square", "1280x720", 1000, 1000, 720, 720, 768, 384},
    {"AlreadyFits", "1280x720", 1280, 720, 1280, 720, 0, 0},
    {"SmallestLimit", "16x16", 64, 64, 16, 16, 64, 64},
    {"LargestLimit", "16384x16384", 16386, 2, 16384, 2, 16384, 8192},
    {"RoundedDownToEven", "1920x1080", 4096, 2160, 1920, 1012, 1920, 960},
    {"ScaledHeightBelowTwo", "16x16", 33, 3, 33, 3, 0, 0},
};

// GoogleTest finds this by argument type and prints the case name in place of the raw bytes of the
// struct.
void PrintTo(const LimitCase &c, std::ostream *os) { *os << c.name; }

class FrameLimitCase : public testing::TestWithParam<LimitCase> {};

TEST_P(FrameLimitCase, ScalesLargerFramesIntoTheBoxAndPassesTheRest) {
  const LimitCase &c = GetParam();
  SetLimit(c.limit);
  Decoded d;
  DecodeRaw(d, c.width, c.height);
  ASSERT_EQ(d.result, 0);
  AVFrame *f = d.frame;
  EXPECT_EQ(f->width, c.out_width);
  EXPECT_EQ(f->height, c.out_height);
  EXPECT_EQ(f->format, AV_PIX_FMT_YUV420P);
  EXPECT_EQ(f->pts, 7);
  EXPECT_EQ(f->data[3], nullptr);
  // Holds for scaled frames too: their data pointers are replaced, but the reference to the
  // decoder's buffer stays in the frame.
  ASSERT_NE(f->buf[0], nullptr) << "the frame gave up the decoder's buffer";
  if (c.y_stride == 0) {
    for (int p = 0; p < 3; ++p) EXPECT_TRUE(d.PlaneInDecoderBuffer(p)) << "plane " << p << " was replaced";
    return;
  }
  EXPECT_EQ(f->linesize[0], c.y_stride);
  EXPECT_EQ(f->linesize[1], c.chroma_stride);
  EXPECT_EQ(f->linesize[2], c.chroma_stride);
  EXPECT_FALSE(d.PlaneInDecoderBuffer(0));
  // Y, U and V follow one another in one buffer.
  EXPECT_EQ(f->data[1], f->data[0] + static_cast<size_t>(c.out_height) * c.y_stride);
  // Chroma has half the rows. For 1280x720, U starts at 720 * 1280 = 921600 and V another 360 *
  // 640 = 230400 bytes later.
  EXPECT_EQ(f->data[2], f->data[1] + static_cast<size_t>(c.out_height / 2) * c.chroma_stride);
  // The picture survives the scaling: dark left, light right, flat chroma.
  const uint8_t *middle_row = f->data[0] + static_cast<size_t>(c.out_height / 2) * c.y_stride;
  // Columns 320 and 960 of a 1280-wide picture lie well inside the dark and the light part, away
  // from the step where scaling blends the two.
  EXPECT_NEAR(middle_row[c.out_width / 4], kLeftLuma, 2);
  EXPECT_NEAR(middle_row[3 * c.out_width / 4], kRightLuma, 2);
  // The last chroma sample, row 359 and column 639 for 1280x720. Checking both the first and the
  // last one catches a plane that was filled only in part.
  const int last_row = c.out_height / 2 - 1, last_col = c.out_width / 2 - 1;
  EXPECT_NEAR(f->data[1][0], kCb, 1);
  EXPECT_NEAR(f->data[1][last_row * c.chroma_stride + last_col], kCb, 1);
  EXPECT_NEAR(f->data[2][0], kCr, 1);
  EXPECT_NEAR(f->data[2][last_row * c.chroma_stride + last_col], kCr, 1);
}

// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Limits, FrameLimitCase, testing::ValuesIn(kLimitCases),
                         [](const testing::TestParamInfo<LimitCase> &info) { return info.param.name; });

TEST(FrameLimit, FramesInOtherPixelFormatsAreLeftAlone) {
  SetLimit("16x16");
  // At 64x64 all of these exceed the 16x16 box, and a YUV420P frame of that size would be scaled.
  // Each format gets a fresh Decoded, since a context keeps the format it was opened with.
  for (AVPixelFormat format : {AV_PIX_FMT_NV12, AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_YUV444P, AV_PIX_FMT_RGB24}) {
    SCOPED_TRACE(av_get_pix_fmt_name(format));
    Decoded d;
    DecodeRaw(d, 64, 64, format);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.frame->width, 64);
    EXPECT_EQ(d.frame->height, 64);
    EXPECT_TRUE(d.PlaneInDecoderBuffer(0));
  }
}

TEST(FrameLimit, AudioFramesNeitherChangeNorReadTheLimit) {
  SetLimit("16x16");
  const AVCodec *pcm = avcodec_find_decoder(AV_CODEC_ID_PCM_S16LE);
  AVCodecContext *audio = avcodec_alloc_context3(pcm);
  // PCM has no header, so rate and channel layout must be set before the decoder is opened.
  audio->sample_rate = 44100;
  av_channel_layout_default(&audio->ch_layout, 2);
  ASSERT_EQ(avcodec_open2(audio, pcm, nullptr), 0);
  AVPacket *packet = av_packet_alloc();
  ASSERT_EQ(av_new_packet(packet, 4096), 0);
  memset(packet->data, 0, 4096);
  ASSERT_EQ(avcodec_send_packet(audio, packet), 0);
  AVFrame *frame = av_frame_alloc();
  EXPECT_EQ(receive_frame_limited(audio, frame), 0);
  // 4096 bytes at two channels of two bytes each make 1024 samples per channel.
  EXPECT_EQ(frame->nb_samples, 1024);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&audio);

  // The first video frame reads the variable, as it is then.
  SetLimit("32x32");
  Decoded d;
  DecodeRaw(d, 64, 64);
  // A width of 16 here would mean that the audio frame had already fixed the limit.
  EXPECT_EQ(d.frame->width, 32);
}

TEST(FrameLimit, ErrorResultsPassThroughAndLeaveTheFrameAlone) {
  SetLimit("16x16");
  Decoded d;
  d.context = RawVideoDecoder(64, 64, AV_PIX_FMT_YUV420P);
  ASSERT_NE(d.context, nullptr);
  // DecodeRaw is not used because it sends a packet first. With nothing sent, the decoder asks for
  // input.
  EXPECT_EQ(receive_frame_limited(d.context, d.frame), AVERROR(EAGAIN));
  EXPECT_EQ(d.frame->width, 0);
  // A null packet starts draining; with no frame left inside, the next receive reports the end of
  // the stream.
  ASSERT_EQ(avcodec_send_packet(d.context, nullptr), 0);
  EXPECT_EQ(receive_frame_limited(d.context, d.frame), AVERROR_EOF);
  EXPECT_EQ(d.frame->data[0], nullptr);
}

TEST(FrameLimit, TheThreadsBufferIsKeptWhileFramesDoNotGrow) {
  SetLimit("256x256");
  Decoded d;
  DecodeRaw(d, 300, 300);
  ASSERT_EQ(d.frame->width, 256);
  // DecodeRaw unreferences the frame before the next receive, so an equal address later shows that
  // this memory outlives the frame.
  const uint8_t *planes = d.frame->data[0];
  DecodeRaw(d, 300, 300);
  EXPECT_EQ(d.frame->data[0], planes);
  // Smaller output: the same buffer, the new layout.
  DecodeRaw(d, 400, 200);
  EXPECT_EQ(d.frame->width, 256);
  EXPECT_EQ(d.frame->height, 128);
  EXPECT_EQ(d.frame->data[0], planes);
  // 400x200 scales to 256x128, so U moves up to 128 * 256 = 32768, where the 256x256 layout had it
  // at 65536.
  EXPECT_EQ(d.frame->data[1], planes + 128 * 256);
}

TEST(FrameLimit, DecodeThreadsLimitIntoBuffersOfTheirOwn) {
  SetLimit("64x64");
  struct Seen {
    const uint8_t *planes = nullptr;
    bool steady = true, right = true;
  };
  Seen seen[2];
  // A thread's buffer is freed when the thread ends, and the next thread may get the same
  // address: both stay alive until both have decoded, so the two buffers exist at once.
  std::mutex mutex;
  std::condition_variable changed;
  // Threads that have not finished their loop yet; guarded by mutex.
  int decoding = 2;
  auto decode = [&](Seen *out, int width, int height, int expected_width) {
    Decoded d;
    // Runs without the lock, so both threads scale at the same time and a shared buffer would show
    // up as moved or mixed frames.
    for (int i = 0; i < 50; ++i) {
      DecodeRaw(d, width, height);
      if (out->planes == nullptr) out->planes = d.frame->data[0];
      out->steady = out->steady && d.frame->data[0] == out->planes;
      const uint8_t *row = d.frame->data[0] + (d.frame->height / 2) * d.frame->linesize[0];
      // Results are gathered in flags and checked on the main thread after the joins. 256x128
      // becomes 64x32 and 128x256 becomes 32x64, so the width tells the two threads' frames apart.
      out->right = out->right && d.frame->width == expected_width && row[expected_width / 4] < row[3 * expected_width / 4];
    }
    std::unique_lock<std::mutex> lock(mutex);
    --decoding;
    changed.notify_all();
    // The last thread to arrive finds the count at 0 and does not wait; its notify releases the
    // other.
    changed.wait(lock, [&] { return decoding == 0; });
  };
  std::thread first(decode, &seen[0], 256, 128, 64);
  std::thread second(decode, &seen[1], 128, 256, 32);
  first.join();
  second.join();
  // Both threads have ended by now, so the addresses are only compared and never read through.
  EXPECT_NE(seen[0].planes, seen[1].planes);
  for (const Seen &s : seen) {
    EXPECT_TRUE(s.steady) << "a thread's buffer moved while its frames kept their size";
    EXPECT_TRUE(s.right) << "a thread's frames came out wrong";
  }
}

}  // namespace
