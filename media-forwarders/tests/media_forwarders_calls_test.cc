// Calls through the stubs arrive as the caller made them and return straight to it: the tests'
// own probe functions for every kind of calling convention, then real FFmpeg, FriBidi and
// libiconv calls through the media libraries, compared with the same calls made directly.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>
#include <dlfcn.h>
#include <fribidi.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libavutil/rational.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "forwarding_probe.h"
#include "media_library_fixture.h"
#include "ov_platform/libiconv.h"
#include "ov_platform/libiconv_control.h"

namespace {

using ov_media_test::OpenOrFail;
using ov_media_test::Stub;

// One argument supplies both the exported name and the pointer type, so the two cannot drift
// apart. The function must be declared in this file, and its name must be exported without a
// prefix; prefixed names call Stub directly.
#define STUB(library, node, function) Stub<decltype(&function)>(library, #function, node)

constexpr const char *kProbeNode = "OV_PROBE_MEDIA_V1";
constexpr const char *kAv60Node = "OVRENPY_MEDIA_AV60_V1";

// Results are compared with direct calls to the probes or with values worked out from their
// arithmetic. Equality on floating point is sound here because the inputs and results are exact in
// binary.
TEST(ForwardedCalls, ProbeArgumentsAndResultsArriveIntact) {
  void *media = OpenOrFail(OV_PROBE_MEDIA_FILE);
  ASSERT_NE(media, nullptr);

  auto many = STUB(media, kProbeNode, probe_many_integers);
  // The last argument travels on the stack and needs more than 32 bits, so a lost or truncated
  // stack slot changes the sum. The alternating signs also exercise sign extension.
  EXPECT_EQ(many(1, -2, 3, -4, 5, -6, 7, -8, 9, 1L << 40),
            probe_many_integers(1, -2, 3, -4, 5, -6, 7, -8, 9, 1L << 40));

  auto doubles = STUB(media, kProbeNode, probe_many_doubles);
  // The doubles add up to 357.5 and the weighted integers to 564, times 1000, so both calls return
  // 564357.5.
  EXPECT_EQ(doubles(0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4, 4.5, 5, 5.5, 6, 6.5, 7, 7.5, 8, 8.5, 9.5),
            probe_many_doubles(0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4, 4.5, 5, 5.5, 6, 6.5, 7, 7.5, 8, 8.5, 9.5));

  // Variadic with vector registers (al counts them) and more arguments than registers.
  auto format = STUB(media, kProbeNode, probe_format);
  char text[160];
  // Output, capacity, format, 42, the string and -7 fill the six integer registers, and 0.125 to
  // 7.0 fill the eight vector registers. That leaves 8.0, 9.5 and 'z' to be read from the stack.
  int n = format(text, sizeof text, "%d %s %.3f %ld %g %g %g %g %g %g %g %g %g|%c", 42, "forty-two", 0.125,
                 -7L, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.5, 'z');
  EXPECT_STREQ(text, "42 forty-two 0.125 -7 1 2 3 4 5 6 7 8 9.5|z");
  // Equal lengths also show that the text was not cut short by the buffer.
  EXPECT_EQ(n, static_cast<int>(std::strlen(text)));

  auto big = STUB(media, kProbeNode, probe_big);
  // The seed of -3 gives -3, -6, -9, -12 and -15. The structure is kept as the input of the echo
  // call below.
  ProbeBig made = big(-3, 0.25);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(made.values[i], -3L * (i + 1));
  EXPECT_EQ(made.scale, 0.25);

  auto echo = STUB(media, kProbeNode, probe_big_echo);
  ProbeBig echoed = echo(made, 100);
  // The first value goes from -3 to 97 and the last from -15 to 85, while the scale doubles from
  // 0.25 to 0.5.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(echoed.values[i], -3L * (i + 1) + 100);
  EXPECT_EQ(echoed.scale, 0.5);

  auto pair = STUB(media, kProbeNode, probe_pair);
  ProbePair doubled = pair(ProbePair{1.25, 41});
  EXPECT_EQ(doubled.real, 2.5);
  EXPECT_EQ(doubled.whole, 42);

  auto x87 = STUB(media, kProbeNode, probe_long_double);
  EXPECT_EQ(x87(1.5L), 4.5L);
}

// av_log's callback receives what the variadic caller passed, through the stub.
std::string g_logged;

// FFmpeg passes messages of every level to a custom callback, so filtering is done here. Larger
// numbers are less severe: verbose and debug output is dropped, errors are kept. Text is appended,
// so several messages would run together, and one message is cut at 255 characters.
void CaptureLog(void *, int level, const char *format, va_list args) {
  if (level > AV_LOG_INFO) return;
  char line[256];
  vsnprintf(line, sizeof line, format, args);
  g_logged += line;
}

TEST(ForwardedCalls, FfmpegThroughAv60) {
  void *media = OpenOrFail(OV_MEDIA_AV60_FILE);
  ASSERT_NE(media, nullptr);

  // A variadic function with stack arguments and floating point.
  STUB(media, kAv60Node, av_log_set_callback)(CaptureLog);
  // Nine doubles are one more than the vector registers hold, so 8.5 arrives on the stack. The
  // long value needs more than 32 bits, which would expose a truncated register.
  STUB(media, kAv60Node, av_log)(nullptr, AV_LOG_ERROR, "%d %s %.3f %ld %g %g %g %g %g %g %g %g\n", 7,
                                 "seven", 7.125, 1234567890123L, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.5);
  EXPECT_EQ(g_logged, "7 seven 7.125 1234567890123 1 2 3 4 5 6 7 8.5\n");
  // The callback is process-wide state. It is put back before the codec work so that later
  // messages, here and in other tests, do not reach CaptureLog.
  av_log_set_callback(av_log_default_callback);

  // Structures by value and back, from a double.
  AVRational product = STUB(media, kAv60Node, av_mul_q)(AVRational{3, 4}, AVRational{5, 7});
  // 3 * 5 = 15 and 4 * 7 = 28 have no common factor, so the product is already in lowest terms.
  EXPECT_EQ(product.num, 15);
  EXPECT_EQ(product.den, 28);
  // The limit of 1000 bounds the numerator and denominator; within it 1/3 is the best match for
  // the rounded double.
  AVRational third = STUB(media, kAv60Node, av_d2q)(1.0 / 3.0, 1000);
  EXPECT_EQ(third.num, 1);
  EXPECT_EQ(third.den, 3);

  // avcodec_open2 with its options: the unknown option stays behind in the dictionary, as
  // FFmpeg's own call leaves it.
  const AVCodec *codec = STUB(media, kAv60Node, avcodec_find_decoder)(AV_CODEC_ID_PCM_S16LE);
  // Codec descriptors are static objects, so the same address from both calls shows that the stub
  // reached the very libavcodec this test is linked with, not a second copy.
  ASSERT_EQ(codec, avcodec_find_decoder(AV_CODEC_ID_PCM_S16LE));
  AVCodecContext *context = STUB(media, kAv60Node, avcodec_alloc_context3)(codec);
  ASSERT_NE(context, nullptr);
  // The sample format is fixed by the codec, but raw PCM carries no header, so the rate and
  // channel layout have to be set before the codec is opened.
  context->sample_rate = 22050;
  av_channel_layout_default(&context->ch_layout, 2);
  AVDictionary *options = nullptr;
  STUB(media, kAv60Node, av_dict_set)(&options, "threads", "1", 0);
  STUB(media, kAv60Node, av_dict_set)(&options, "ov-not-an-option", "x", 0);
  // avcodec_open2 replaces the dictionary with one holding only the entries it did not use:
  // "threads" is consumed, which leaves one of the two.
  EXPECT_EQ(STUB(media, kAv60Node, avcodec_open2)(context, codec, &options), 0);
  EXPECT_EQ(context->codec, codec);
  EXPECT_EQ(av_dict_count(options), 1);
  EXPECT_NE(av_dict_get(options, "ov-not-an-option", nullptr, 0), nullptr);
  // The leftover dictionary belongs to the caller and has to be freed here.
  av_dict_free(&options);
  // Takes the address of the pointer and clears it, so the null check below shows that the
  // pointer's address came through the stub.
  STUB(media, kAv60Node, avcodec_free_context)(&context);
  EXPECT_EQ(context, nullptr);
}

// sws_getContext takes ten arguments (four on the stack) and sws_scale seven: the scaled image
// through the stubs equals the one scaled directly.
TEST(ForwardedCalls, ScalingThroughAv60MatchesDirectScaling) {
  void *media = OpenOrFail(OV_MEDIA_AV60_FILE);
  ASSERT_NE(media, nullptr);
  const int w = 16, h = 12;
  std::vector<uint8_t> rgba(w * h * 4);
  // Values wrap modulo 256. The product alone would repeat every 256 bytes, which is every four
  // rows of 64 bytes; the shifted term breaks that up. For example, i = 32 gives 1184 + 1 = 1185,
  // stored as 161.
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 37 + (i >> 5));
  // The two tuning values of the bicubic filter. They differ from each other so that reading the
  // second one back identifies it.
  double params[2] = {0.3, 0.6};

  // Takes the three functions as parameters so that the same body, with the same input and checks,
  // runs once through the stubs and once directly.
  auto scale = [&](decltype(&sws_getContext) get, decltype(&sws_scale) run, decltype(&sws_freeContext) release) {
    // The flags, the two null filters and params are the four stack arguments. params is the last
    // of them, so the check of "param1" below covers the far end of the argument list.
    SwsContext *context = get(w, h, AV_PIX_FMT_RGBA, 7, 5, AV_PIX_FMT_GRAY8, SWS_BICUBIC, nullptr, nullptr, params);
    // A fatal assertion returns without a value, which a lambda that returns a vector does not
    // allow, hence EXPECT here.
    EXPECT_NE(context, nullptr);
    std::vector<uint8_t> gray(7 * 5, 0);
    // RGBA and GRAY8 are packed into a single plane, so the other three pointers and strides stay
    // zero.
    const uint8_t *source[4] = {rgba.data()};
    const int source_stride[4] = {w * 4};
    uint8_t *target[4] = {gray.data()};
    const int target_stride[4] = {7};
    // sws_scale returns the number of output rows written. All 12 source rows are passed in one
    // slice, so the full target height of 5 is expected. The target stride is its seventh argument
    // and travels on the stack.
    EXPECT_EQ(run(context, source, source_stride, 0, h, target, target_stride), 5);
    int64_t width = 0;
    av_opt_get_int(context, "dstw", 0, &width);
    EXPECT_EQ(width, 7);
    double param = 0;
    av_opt_get_double(context, "param1", 0, &param);
    EXPECT_EQ(param, 0.6);
    release(context);
    return gray;
  };
  std::vector<uint8_t> forwarded = scale(STUB(media, kAv60Node, sws_getContext), STUB(media, kAv60Node, sws_scale),
                                         STUB(media, kAv60Node, sws_freeContext));
  // The buffers start zeroed and are compared in full, 35 bytes with no row padding.
  EXPECT_EQ(forwarded, scale(sws_getContext, sws_scale, sws_freeContext));
}

// swr_alloc_set_opts takes nine arguments: every one lands in the resampler's options.
TEST(ForwardedCalls, ResamplerOptionsThroughAv60) {
  void *media = OpenOrFail(OV_MEDIA_AV60_FILE);
  ASSERT_NE(media, nullptr);
  // The catalogs call the form with channel masks, deprecated in this FFmpeg but exported.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  SwrContext *swr = STUB(media, kAv60Node, swr_alloc_set_opts)(
      nullptr, AV_CH_LAYOUT_STEREO, AV_SAMPLE_FMT_FLT, 48000, AV_CH_LAYOUT_MONO, AV_SAMPLE_FMT_S16, 22050, 0,
      nullptr);
#pragma GCC diagnostic pop
  ASSERT_NE(swr, nullptr);
  // The input and output settings differ in rate and format, so swapped arguments would be
  // noticed. The input rate is the seventh argument, the first one passed on the stack.
  struct {
    const char *option;
    int64_t expected;
  } const kCases[] = {{"out_sample_rate", 48000}, {"in_sample_rate", 22050},
                      {"out_sample_fmt", AV_SAMPLE_FMT_FLT}, {"in_sample_fmt", AV_SAMPLE_FMT_S16}};
  for (const auto &c : kCases) {
    // Starts at a value that no case expects, so an option that was never written cannot pass by
    // accident.
    int64_t value = -1;
    EXPECT_EQ(av_opt_get_int(swr, c.option, 0, &value), 0) << c.option;
    EXPECT_EQ(value, c.expected) << c.option;
  }
  // Initialising shows that the options also work together as a configuration, beyond being
  // readable one by one.
  EXPECT_EQ(STUB(media, kAv60Node, swr_init)(swr), 0);
  STUB(media, kAv60Node, swr_free)(&swr);
  EXPECT_EQ(swr, nullptr);
}

// FriBidi and libiconv through each library that forwards them.
struct Forwarding {
  const char *label;
  const char *file;
  const char *node;
  // Prepended to fribidi_log2vis to form the exported name; empty where the library exports it
  // unprefixed.
  const char *prefix;
  // False means that libiconv_open must not be found under the library's node.
  bool iconv;
};

// GoogleTest finds this by argument-dependent lookup and prints the label in failure messages
// instead of the structure's raw bytes.
void PrintTo(const Forwarding &f, std::ostream *os) { *os << f.label; }

class TextForwarding : public ::testing::TestWithParam<Forwarding> {};

TEST_P(TextForwarding, ReachesFribidiAndLibiconv) {
  const Forwarding &f = GetParam();
  void *media = OpenOrFail(f.file);
  ASSERT_NE(media, nullptr);
  // The prefix is known only at run time, so the name is built here instead of by the STUB macro.
  std::string name = std::string(f.prefix) + "fribidi_log2vis";
  auto log2vis = Stub<decltype(&fribidi_log2vis)>(media, name.c_str(), f.node);
  // Two Hebrew letters, a space and two Latin letters. The mix forces reordering, so an output
  // merely copied from the input would not match.
  const FriBidiChar text[] = {0x05D0, 0x05D1, ' ', 'x', 'y'};
  FriBidiChar forwarded[5], direct[5];
  FriBidiParType direction = FRIBIDI_PAR_ON, direct_direction = FRIBIDI_PAR_ON;
  EXPECT_EQ(log2vis(text, 5, &direction, forwarded, nullptr, nullptr, nullptr),
            fribidi_log2vis(text, 5, &direct_direction, direct, nullptr, nullptr, nullptr));
  EXPECT_EQ(std::memcmp(forwarded, direct, sizeof direct), 0);
  // The direction went in as neutral and is written back: the first strong letter is Hebrew, so
  // the paragraph resolves to right-to-left.
  EXPECT_EQ(direction, FRIBIDI_PAR_RTL);
  if (!f.iconv) {
    EXPECT_EQ(dlvsym(media, "libiconv_open", f.node), nullptr);
    return;
  }
  // The counters outlive a single test case, so they are cleared before the calls that are counted
  // below.
  ov_libiconv_reset();
  libiconv_t cd = STUB(media, f.node, libiconv_open)("ISO-8859-1", "UTF-8");
  ASSERT_NE(cd, (libiconv_t)-1);
  // The input is five bytes, the last two being one UTF-8 character, and in_left leaves out its
  // terminator. The result is four bytes; the zeroed rest of out terminates it for the string
  // comparison.
  char in[] = "caf\xc3\xa9", out[8] = {};
  char *in_p = in, *out_p = out;
  size_t in_left = 5, out_left = sizeof out;
  // Zero is the count of characters converted irreversibly, so this also rules out a substitution
  // or an error.
  EXPECT_EQ(STUB(media, f.node, libiconv)(cd, &in_p, &in_left, &out_p, &out_left), 0u);
  EXPECT_STREQ(out, "caf\xe9");
  EXPECT_EQ(STUB(media, f.node, libiconv_close)(cd), 0);
  // Exactly one call of each kind shows that the stubs reached the libiconv whose counters this
  // test reads, and that each call was forwarded once.
  EXPECT_EQ(ov_libiconv_calls(OV_LIBICONV_OPEN), 1u);
  EXPECT_EQ(ov_libiconv_calls(OV_LIBICONV_CONVERT), 1u);
  EXPECT_EQ(ov_libiconv_calls(OV_LIBICONV_CLOSE), 1u);
}

// Order matters: the Sdl2MediaLibrary suite takes the first three entries by position, so SDL 2
// libraries must stay in front of the SDL 1.2 one and its end pointer must follow any change.
const Forwarding kForwarding[] = {
    {"av60_sdl2", OV_MEDIA_AV60_FILE, "OVRENPY_MEDIA_AV60_V1", "", true},
    {"av58_sdl2", OV_MEDIA_AV58_FILE, "OVRENPY_MEDIA_AV58_V1", "", true},
    {"av53_sdl2", OV_MEDIA_AV53_FILE, "OVRENPY_MEDIA_AV53_V1", "", true},
    {"av53_sdl1", OV_MEDIA_AV53_SDL1_FILE, "OVRENPY_MEDIA_AV53_SDL1_V1", "OVAndroidSDL1Media_", false},
};

// The label becomes part of the test name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(MediaLibraries, TextForwarding, ::testing::ValuesIn(kForwarding),
                         [](const auto &info) { return std::string(info.param.label); });

}  // namespace

namespace {

// The SDL 2 media libraries carry SDL2_image, SDL2_ttf and SDL2_mixer themselves, under their
// node: a PNG written and read back, a font measured, the mixer's decoders started.
class Sdl2MediaLibrary : public ::testing::TestWithParam<Forwarding> {};

TEST_P(Sdl2MediaLibrary, CarriesImageFontAndSoundFunctions) {
  const Forwarding &f = GetParam();
  void *media = OpenOrFail(f.file);
  ASSERT_NE(media, nullptr);
  // No subsystem is started, so the test needs neither a display nor an audio device.
  ASSERT_EQ(SDL_Init(0), 0);

  SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormat(0, 3, 2, 32, SDL_PIXELFORMAT_RGBA32);
  ASSERT_NE(surface, nullptr);
  // Writes six pixels in one run, which relies on rows of 12 bytes without padding. The largest
  // product, 6 * 0x102030 = 0x60c120, stays within 24 bits, so alpha remains 0xff.
  for (int i = 0; i < 6; ++i) static_cast<uint32_t *>(surface->pixels)[i] = 0xff000000u | (0x102030u * (i + 1));
  std::vector<uint8_t> png(4096);
  SDL_RWops *out = SDL_RWFromMem(png.data(), static_cast<int>(png.size()));
  // The final 0 keeps the stream open, because its position is read next to learn how long the PNG
  // is.
  ASSERT_EQ(STUB(media, f.node, IMG_SavePNG_RW)(surface, out, 0), 0) << SDL_GetError();
  png.resize(static_cast<size_t>(SDL_RWtell(out)));
  SDL_RWclose(out);
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(std::memcmp(png.data(), "\x89PNG", 4), 0);
  // The final 1 hands the stream to the loader, which closes it. The stream reads straight from
  // png, so that buffer must stay alive and unresized until the load returns.
  SDL_Surface *loaded = STUB(media, f.node, IMG_Load_RW)(SDL_RWFromConstMem(png.data(), static_cast<int>(png.size())), 1);
  ASSERT_NE(loaded, nullptr) << SDL_GetError();
  // The loader chooses its own pixel format, so the image is converted to the source's layout
  // before bytes are compared.
  SDL_Surface *rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  ASSERT_NE(rgba, nullptr);
  EXPECT_EQ(rgba->w, 3);
  EXPECT_EQ(rgba->h, 2);
  // Rows are compared one at a time, 3 pixels of 4 bytes each, because the two surfaces may have
  // different pitches.
  for (int y = 0; y < 2; ++y)
    EXPECT_EQ(std::memcmp(static_cast<uint8_t *>(rgba->pixels) + y * rgba->pitch,
                          static_cast<uint8_t *>(surface->pixels) + y * surface->pitch, 12), 0);
  SDL_FreeSurface(rgba);
  SDL_FreeSurface(loaded);
  SDL_FreeSurface(surface);

  ASSERT_EQ(STUB(media, f.node, TTF_Init)(), 0);
  TTF_Font *font = STUB(media, f.node, TTF_OpenFont)(OV_TEST_FONT, 20);
  ASSERT_NE(font, nullptr) << SDL_GetError();
  int w = 0, h = 0;
  EXPECT_EQ(STUB(media, f.node, TTF_SizeUTF8)(font, "Hello", &w, &h), 0);
  // Loose lower bounds: they show that real glyphs were measured without tying the test to exact
  // font metrics.
  EXPECT_GT(w, 20);
  EXPECT_GT(h, 10);
  // The font has to be closed before TTF_Quit shuts the font library down.
  STUB(media, f.node, TTF_CloseFont)(font);
  STUB(media, f.node, TTF_Quit)();

  // Mix_Init returns the set of decoders that are ready, so comparing with the full mask fails if
  // even one is missing.
  EXPECT_EQ(STUB(media, f.node, Mix_Init)(MIX_INIT_OGG | MIX_INIT_FLAC | MIX_INIT_MP3),
            MIX_INIT_OGG | MIX_INIT_FLAC | MIX_INIT_MP3);
  STUB(media, f.node, Mix_Quit)();
  SDL_Quit();
}

INSTANTIATE_TEST_SUITE_P(MediaLibraries, Sdl2MediaLibrary, ::testing::ValuesIn(kForwarding, kForwarding + 3),
                         [](const auto &info) { return std::string(info.param.label); });

}  // namespace

namespace {

// The SDL 1.2 media library's SDL_image 1.2 and SDL_ttf 2.0 run on the SDL 1.2 layer's renamed
// core. Declared here as the SDL 1.2 generation's catalog sees them, under the file's prefix.
struct Sdl1Version {
  uint8_t major, minor, patch;
};
struct Sdl1Surface {  // the leading fields of SDL 1.2's SDL_Surface
  // Fields are read by offset from a surface the library allocated, so their order and types must
  // match SDL 1.2's, including those the test does not use.
  uint32_t flags;
  void *format;
  int w, h;
  uint16_t pitch;
  void *pixels;
};
// These two declarations only supply types for decltype. The addresses come from dlsym, so the
// test does not have to link against the layer.
extern "C" void *OVRenPySDL1_SDL_RWFromConstMem(const void *mem, int size);
extern "C" void OVRenPySDL1_SDL_FreeSurface(Sdl1Surface *surface);

// A 2x1 RGBA PNG: (16, 32, 48, 255) and (64, 80, 96, 128).
const uint8_t kTinyPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0xf4, 0x22, 0x7f, 0x8a, 0x00, 0x00, 0x00,
    0x11, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x10, 0x50, 0x30, 0xf8, 0xef, 0x10, 0x90, 0xd0, 0x00, 0x00,
    0x0a, 0xb4, 0x02, 0xd0, 0x02, 0xdf, 0x6e, 0xf1, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42,
    0x60, 0x82};

TEST(Sdl1MediaLibrary, CarriesImageAndFontFunctionsOnTheSdl1Layer) {
  const char *node = "OVRENPY_MEDIA_AV53_SDL1_V1";
  void *media = OpenOrFail(OV_MEDIA_AV53_SDL1_FILE);
  ASSERT_NE(media, nullptr);
  auto image_version = Stub<const Sdl1Version *(*)()>(media, "OVAndroidSDL1Media_IMG_Linked_Version", node);
  auto font_version = Stub<const Sdl1Version *(*)()>(media, "OVAndroidSDL1Media_TTF_Linked_Version", node);
  EXPECT_EQ(image_version()->major, 1);
  EXPECT_EQ(image_version()->minor, 2);
  EXPECT_EQ(font_version()->major, 2);
  EXPECT_EQ(font_version()->minor, 0);
  // dlsym on a handle also searches the library's dependencies, so an unprefixed copy in one of
  // those would fail this too.
  EXPECT_EQ(dlsym(media, "IMG_Load_RW"), nullptr) << "every export carries the prefix";

  // The layer's own SDL_RWops reach SDL_image's PNG loader, and a surface of the layer comes back.
  void *layer = dlopen("libov_vn_sdl1.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(layer, nullptr) << "the layer is a needed library";
  auto from_mem = reinterpret_cast<decltype(&OVRenPySDL1_SDL_RWFromConstMem)>(dlsym(layer, "OVRenPySDL1_SDL_RWFromConstMem"));
  auto free_surface = reinterpret_cast<decltype(&OVRenPySDL1_SDL_FreeSurface)>(dlsym(layer, "OVRenPySDL1_SDL_FreeSurface"));
  ASSERT_TRUE(from_mem && free_surface);
  auto load = Stub<Sdl1Surface *(*)(void *, int)>(media, "OVAndroidSDL1Media_IMG_Load_RW", node);
  // The final 1 makes the loader close the stream, so only the surface is left to release.
  Sdl1Surface *surface = load(from_mem(kTinyPng, sizeof kTinyPng), 1);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->w, 2);
  EXPECT_EQ(surface->h, 1);
  const uint8_t expected[8] = {0x10, 0x20, 0x30, 0xff, 0x40, 0x50, 0x60, 0x80};
  // Two pixels of four bytes, in red, green, blue, alpha order. The second pixel's alpha of 0x80
  // shows that transparency is kept and not multiplied into the colours.
  EXPECT_EQ(std::memcmp(surface->pixels, expected, 8), 0);
  // Released by the layer's own function, since the surface was created by that core and not by
  // SDL 2.
  free_surface(surface);

  auto init = Stub<int (*)()>(media, "OVAndroidSDL1Media_TTF_Init", node);
  // The font is an opaque pointer here: it is only passed back to the library's own functions.
  auto open = Stub<void *(*)(const char *, int)>(media, "OVAndroidSDL1Media_TTF_OpenFont", node);
  auto size = Stub<int (*)(void *, const char *, int *, int *)>(media, "OVAndroidSDL1Media_TTF_SizeUTF8", node);
  auto close = Stub<void (*)(void *)>(media, "OVAndroidSDL1Media_TTF_CloseFont", node);
  ASSERT_EQ(init(), 0);
  void *font = open(OV_TEST_FONT, 20);
  ASSERT_NE(font, nullptr);
  int w = 0, h = 0;
  EXPECT_EQ(size(font, "Hello", &w, &h), 0);
  EXPECT_GT(w, 20);
  EXPECT_GT(h, 10);
  close(font);
}

}  // namespace
