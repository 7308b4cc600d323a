/*
 * Builds small media clips in memory and serves them back as SDL streams whose reads a test can
 * hold up. MakeClip lets FFmpeg write generated frames and a tone into a temporary file, then
 * returns the file's bytes and removes it. ClipReader wraps a copy of such bytes in an SDL_RWops
 * through ReadOnlyRWops, and each read first goes through the optional ReadGate. That gate is
 * shared between the reading thread and the test, so it must outlive the stream. RawFrame and
 * RawVideoDecoder serve tests that decode single frames without a container.
 */
#include "movie_clip.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

constexpr int kAudioRate = 44100;
constexpr int kAudioFrameSamples = 1024;

// The three planes lie back to back without row padding, so data must hold all of them. Chroma
// sizes round up: a 5x3 frame has 15 luma bytes and two chroma planes of 3x2, 27 bytes in all.
// With an odd width the middle column is light.
void FillYuv420(uint8_t *data, int width, int height) {
  uint8_t *y = data;
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col) y[row * width + col] = col < width / 2 ? kLeftLuma : kRightLuma;
  const int cw = (width + 1) / 2, ch = (height + 1) / 2;
  memset(data + width * height, kCb, cw * ch);
  memset(data + width * height + cw * ch, kCr, cw * ch);
}

// The stream belongs to the format context and is freed with it, so callers must not free it.
AVStream *AddStream(AVFormatContext *out, AVCodecID id, AVMediaType type) {
  AVStream *stream = avformat_new_stream(out, nullptr);
  if (stream == nullptr) return nullptr;
  stream->codecpar->codec_type = type;
  stream->codecpar->codec_id = id;
  return stream;
}

// pts must already be in the stream's time base. It serves as dts too, because raw frames and PCM
// are never reordered, and each packet can be decoded alone, hence the key flag.
bool WritePacket(AVFormatContext *out, int stream, std::vector<uint8_t> payload, int64_t pts) {
  AVPacket *packet = av_packet_alloc();
  if (packet == nullptr || av_new_packet(packet, static_cast<int>(payload.size())) < 0) return false;
  memcpy(packet->data, payload.data(), payload.size());
  packet->stream_index = stream;
  packet->pts = packet->dts = pts;
  packet->flags |= AV_PKT_FLAG_KEY;
  // The muxer takes over the packet's data here, so the free below releases only the emptied
  // packet structure.
  const bool ok = av_interleaved_write_frame(out, packet) >= 0;
  av_packet_free(&packet);
  return ok;
}

}  // namespace

std::vector<uint8_t> MakeClip(const ClipRecipe &recipe) {
  // A writable array, because mkstemp replaces the X characters in place. It also creates the
  // file; the descriptor is closed at once since FFmpeg opens the file by its path.
  char path[] = "/tmp/ov-movie-clip-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) {
    ADD_FAILURE() << "no temporary file";
    return {};
  }
  close(fd);
  AVFormatContext *out = nullptr;
  bool ok = avformat_alloc_output_context2(&out, nullptr, "nut", path) >= 0;
  int video = -1, audio = -1;
  if (ok && recipe.width > 0) {
    AVStream *s = AddStream(out, AV_CODEC_ID_RAWVIDEO, AVMEDIA_TYPE_VIDEO);
    ok = s != nullptr;
    if (ok) {
      s->codecpar->width = recipe.width;
      s->codecpar->height = recipe.height;
      s->codecpar->format = AV_PIX_FMT_YUV420P;
      s->codecpar->codec_tag = avcodec_pix_fmt_to_codec_tag(AV_PIX_FMT_YUV420P);
      // Only a proposal: writing the header may choose another time base. That is why the
      // timestamps below are rescaled to the stream's value at that time.
      s->time_base = AVRational{1, 25};
      video = s->index;
    }
  }
  if (ok && recipe.audio_seconds > 0) {
    AVStream *s = AddStream(out, AV_CODEC_ID_PCM_S16LE, AVMEDIA_TYPE_AUDIO);
    ok = s != nullptr;
    if (ok) {
      s->codecpar->sample_rate = kAudioRate;
      av_channel_layout_default(&s->codecpar->ch_layout, 2);
      s->codecpar->format = AV_SAMPLE_FMT_S16;
      s->codecpar->bits_per_coded_sample = 16;
      // Two channels of two bytes each, the same 4 bytes per sample that the packets below are
      // built with.
      s->codecpar->block_align = 4;
      s->time_base = AVRational{1, kAudioRate};
      audio = s->index;
    }
  }
  ok = ok && avio_open(&out->pb, path, AVIO_FLAG_WRITE) >= 0 && avformat_write_header(out, nullptr) >= 0;
  const int64_t audio_total = static_cast<int64_t>(recipe.audio_seconds * kAudioRate);
  int frame = 0;
  int64_t sample = 0;
  // Interleaved by time, as a player reads them.
  while (ok && ((video >= 0 && frame < recipe.frames) || (audio >= 0 && sample < audio_total))) {
    // One video frame lasts 44100 / 25 = 1764 samples. Frame 0 goes first, audio follows up to
    // sample 2048, then frame 1 is due because 1764 <= 2048. A tie goes to video, and when the
    // audio has run out the remaining frames follow without waiting.
    const bool video_next = video >= 0 && frame < recipe.frames &&
                            (audio < 0 || sample >= audio_total || frame * kAudioRate / 25 <= sample);
    if (video_next) {
      std::vector<uint8_t> bytes = RawFrame(recipe.width, recipe.height, AV_PIX_FMT_YUV420P);
      ok = WritePacket(out, video, std::move(bytes), av_rescale_q(frame, AVRational{1, 25}, out->streams[video]->time_base));
      ++frame;
    } else {
      // The last packet may be shorter: half a second is 22050 samples, 21 packets of 1024 and one
      // of 546.
      const int64_t count = std::min<int64_t>(kAudioFrameSamples, audio_total - sample);
      std::vector<uint8_t> bytes(count * 4);
      for (int64_t i = 0; i < count; ++i) {
        // The phase comes from the sample's position in the whole clip, so the tone runs on
        // without a jump between packets.
        const int16_t v = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * (sample + i) / kAudioRate));
        memcpy(&bytes[i * 4], &v, 2);
        memcpy(&bytes[i * 4 + 2], &v, 2);
      }
      ok = WritePacket(out, audio, std::move(bytes),
                       av_rescale_q(sample, AVRational{1, kAudioRate}, out->streams[audio]->time_base));
      sample += count;
    }
  }
  ok = ok && av_write_trailer(out) >= 0;
  // Runs after a failure as well. Closing the output flushes it before the file is read back, and
  // it must come first because freeing the context does not close it.
  if (out != nullptr) {
    if (out->pb != nullptr) avio_closep(&out->pb);
    avformat_free_context(out);
  }
  std::vector<uint8_t> bytes;
  if (FILE *f = ok ? fopen(path, "rb") : nullptr) {
    uint8_t chunk[65536];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    fclose(f);
  }
  unlink(path);
  if (!ok || bytes.empty()) ADD_FAILURE() << "FFmpeg did not write the clip";
  return bytes;
}

void ReadGate::Close() {
  std::lock_guard<std::mutex> hold(lock);
  closed = true;
  changed.notify_all();
}

// Nothing resets closed or open, so a gate works once. After Open, later reads still take the
// waiting path in Pass, but return at once and are counted.
void ReadGate::Open() {
  std::lock_guard<std::mutex> hold(lock);
  open = true;
  changed.notify_all();
}

// Waits on the flag and not on the notification alone, so it also returns when the reader arrived
// first.
void ReadGate::AwaitBlockedReader() {
  std::unique_lock<std::mutex> hold(lock);
  changed.wait(hold, [&] { return waiting; });
}

bool ReadGate::Waiting() {
  std::lock_guard<std::mutex> hold(lock);
  return waiting;
}

// A gate that was never closed lets the read through uncounted. Otherwise waiting is set under the
// lock before the wait releases it, so a test that sees it knows the reader has not gone past.
void ReadGate::Pass() {
  std::unique_lock<std::mutex> hold(lock);
  if (!closed) return;
  waiting = true;
  changed.notify_all();
  changed.wait(hold, [&] { return open; });
  waiting = false;
  ++passed_after_wait;
}

namespace {

struct Reader {
  std::vector<uint8_t> bytes;
  size_t position = 0;
  ReadGate *gate;
};

Reader *ReaderOf(SDL_RWops *rw) { return static_cast<Reader *>(rw->hidden.unknown.data1); }

Sint64 ReaderSize(SDL_RWops *rw) { return static_cast<Sint64>(ReaderOf(rw)->bytes.size()); }

// Seeking to the exact end is allowed, beyond it is not. A refused seek leaves the position alone,
// which keeps position <= bytes.size() for the subtraction in ReaderRead.
Sint64 ReaderSeek(SDL_RWops *rw, Sint64 offset, int whence) {
  Reader *r = ReaderOf(rw);
  const Sint64 base = whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? static_cast<Sint64>(r->position)
                                                                        : static_cast<Sint64>(r->bytes.size());
  const Sint64 target = base + offset;
  if (target < 0 || target > static_cast<Sint64>(r->bytes.size())) return SDL_SetError("seek out of range");
  r->position = static_cast<size_t>(target);
  return target;
}

size_t ReaderRead(SDL_RWops *rw, void *out, size_t size, size_t count) {
  Reader *r = ReaderOf(rw);
  if (r->gate != nullptr) r->gate->Pass();
  // Only whole items are read: with 10 bytes left, a request for 3 items of 4 gives 2 and leaves 2
  // bytes. An item size of 0 gives 0 without a division by zero.
  const size_t n = std::min(size * count, r->bytes.size() - r->position) / (size ? size : 1);
  memcpy(out, r->bytes.data() + r->position, n * size);
  r->position += n * size;
  return n;
}

int ReaderClose(SDL_RWops *rw) {
  Reader *r = ReaderOf(rw);
  if (r->gate != nullptr) ++r->gate->reader_closes;
  delete r;
  return 0;
}

size_t NoWrite(SDL_RWops *, const void *, size_t, size_t) { return 0; }

}  // namespace

SDL_RWops *ReadOnlyRWops(const ReadOnlyOps &ops, void *data) {
  struct Closing {
    static int Close(SDL_RWops *rw) {
      auto *own = static_cast<ReadOnlyOps *>(rw->hidden.unknown.data2);
      // The given close runs first because it still needs data1 from the SDL_RWops, which is freed
      // last.
      const int result = own->close(rw);
      delete own;
      SDL_FreeRW(rw);
      return result;
    }
  };
  SDL_RWops *rw = SDL_AllocRW();
  rw->size = ops.size;
  rw->seek = ops.seek;
  rw->read = ops.read;
  rw->write = NoWrite;
  rw->close = Closing::Close;
  rw->type = SDL_RWOPS_UNKNOWN;
  rw->hidden.unknown.data1 = data;
  // A heap copy, so the caller's ops may be a temporary, as in ClipReader. Close deletes it.
  rw->hidden.unknown.data2 = new ReadOnlyOps(ops);
  return rw;
}

SDL_RWops *ClipReader(const std::vector<uint8_t> &bytes, ReadGate *gate) {
  return ReadOnlyRWops({ReaderSize, ReaderSeek, ReaderRead, ReaderClose}, new Reader{bytes, 0, gate});
}

std::vector<uint8_t> RawFrame(int width, int height, int pixel_format) {
  // Alignment 1 means no padding between rows. A negative answer for an unusable size or format
  // becomes an empty vector.
  const int size = av_image_get_buffer_size(static_cast<AVPixelFormat>(pixel_format), width, height, 1);
  std::vector<uint8_t> bytes(size > 0 ? size : 0, 0x80);
  if (pixel_format == AV_PIX_FMT_YUV420P) FillYuv420(bytes.data(), width, height);
  return bytes;
}

AVCodecContext *RawVideoDecoder(int width, int height, int pixel_format) {
  const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_RAWVIDEO);
  AVCodecContext *context = avcodec_alloc_context3(codec);
  // Raw video carries no header, so size and format must be set before the decoder is opened. If
  // opening fails, the free also nulls the pointer, and null is returned. The caller owns the
  // context.
  context->width = width;
  context->height = height;
  context->pix_fmt = static_cast<AVPixelFormat>(pixel_format);
  if (avcodec_open2(context, codec, nullptr) < 0) avcodec_free_context(&context);
  return context;
}
