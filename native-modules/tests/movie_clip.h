// Clips and frames the movie tests make with FFmpeg itself: a NUT file of raw YUV 4:2:0 video and
// 16-bit PCM audio, and raw video frames decoded by FFmpeg's rawvideo decoder.
#ifndef OV_TEST_MOVIE_CLIP_H
#define OV_TEST_MOVIE_CLIP_H

#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct AVCodecContext;

struct ClipRecipe {
  int width = 64, height = 48; // 0 x 0: no video stream
  int frames = 3;              // video frames, 25 a second
  double audio_seconds = 0.5;  // 0: no audio stream
};

// The luma of every video frame: the left half dark, the right half light; chroma flat.
constexpr uint8_t kLeftLuma = 0x30, kRightLuma = 0xD0, kCb = 0x60, kCr = 0xA0;

// The clip's bytes; fails the calling test (and answers empty) when FFmpeg refuses.
std::vector<uint8_t> MakeClip(const ClipRecipe &recipe);
// Holds a stream's reads while closed: the reading thread waits inside its read until Open.
struct ReadGate {
  void Close();
  void Open();
  // Returns once a read is waiting at the closed gate.
  void AwaitBlockedReader();
  bool Waiting();
  void Pass(); // the reader's side

  std::mutex lock;
  std::condition_variable changed;
  bool closed = false, open = false, waiting = false;
  std::atomic<int> passed_after_wait{0}, reader_closes{0};
};

// A read-only SDL_RWops whose size, seek, read and close are the given functions; data is kept in
// hidden.unknown.data1 for them, and close frees the SDL_RWops after it.
struct ReadOnlyOps {
  Sint64 (*size)(SDL_RWops *);
  Sint64 (*seek)(SDL_RWops *, Sint64, int);
  size_t (*read)(SDL_RWops *, void *, size_t, size_t);
  int (*close)(SDL_RWops *);
};
SDL_RWops *ReadOnlyRWops(const ReadOnlyOps &ops, void *data);

// An SDL_RWops over a copy of the bytes, read through the gate when one is given.
SDL_RWops *ClipReader(const std::vector<uint8_t> &bytes, ReadGate *gate = nullptr);

// One packet of a raw frame in the layout FFmpeg's rawvideo decoder expects for the format, with
// the luma pattern above for YUV 4:2:0.
std::vector<uint8_t> RawFrame(int width, int height, int pixel_format);
// A rawvideo decoder of frames of that size and format.
AVCodecContext *RawVideoDecoder(int width, int height, int pixel_format);

#endif
