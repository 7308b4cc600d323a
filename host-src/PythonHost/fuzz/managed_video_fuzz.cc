// The managed video path and range from the game's Python code, against a small tree with files
// inside and outside the roots, symbolic links to both, a FIFO and a root reached through a link.
// Checked against a walk of the path's own: an open succeeds exactly when the path continues a
// root (as given or canonical) with components that name real directories and then a regular
// file, none of them a link, ".", ".." or empty, and the descriptor is that file's, non-blocking;
// every failure is a negative errno; no descriptor is left open. A range is accepted exactly when
// it lies inside the file (or is the whole file), whatever the two numbers.
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_input.h"

extern "C" {
#include "managed_video_path.h"
}

namespace {

std::string g_base;  // the tree's top, canonical

void Make(const std::string &relative, size_t bytes) {
  FILE *f = std::fopen((g_base + relative).c_str(), "wb");
  if (f == nullptr) std::abort();
  for (size_t i = 0; i < bytes; ++i) std::fputc('v', f);
  std::fclose(f);
}

// A path component the walk knows, or bytes from the input.
std::string Component(OvFuzzInput *in) {
  static const char *const names[] = {"movie.webm", "sub",       "clip.ogv", "empty.webm", "pipe.webm",
                                      "out-link",   "in-link",   "dir-link", "deeper",     "outside.webm",
                                      ".",          "..",        "",         "game",       "engine",
                                      "e.webm",     "secret-dir"};
  const uint8_t pick = ov_fuzz_u8(in);
  constexpr size_t count = sizeof names / sizeof names[0];
  if (pick < count * 12) return names[pick % count];
  if (pick < 0xFE) {
    // Up to 16 bytes of the input, any but '/' and NUL (those the path splits on).
    std::string raw;
    const size_t n = ov_fuzz_u8(in) % 17;
    for (size_t i = 0; i < n && in->size > 0; ++i) {
      const uint8_t b = ov_fuzz_u8(in);
      if (b != '/' && b != 0) raw += static_cast<char>(b);
    }
    return raw;
  }
  return std::string(pick == 0xFE ? 255 : 256, 'n');  // at and past the component limit
}

// What the walk says the path names: the regular file reached without any link, or nothing.
// Each root is matched in its canonical form and as given, and the walk starts from the canonical
// one; a path below a root is that root's, whether or not the walk reaches a file.
bool Reachable(const std::string &path, const std::vector<std::string> &roots, struct stat *file) {
  for (const std::string &root : roots) {
    if (root.empty()) continue;
    char resolved[PATH_MAX];
    if (realpath(root.c_str(), resolved) == nullptr) std::abort();
    const std::string canonical = resolved;
    size_t from = 0;
    for (const std::string &form : {canonical, root}) {
      if (from == 0 && path.compare(0, form.size(), form) == 0 && path.size() > form.size() && path[form.size()] == '/')
        from = form.size() + 1;
    }
    if (from == 0) continue;
    std::string at = canonical;
    for (;;) {
      const size_t slash = path.find('/', from);
      const std::string part = path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
      if (part.empty() || part.size() > 255 || part == "." || part == "..") return false;
      at += "/" + part;
      struct stat st;
      if (lstat(at.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
      if (slash == std::string::npos) {
        if (!S_ISREG(st.st_mode)) return false;
        *file = st;
        return true;
      }
      if (!S_ISDIR(st.st_mode)) return false;
      from = slash + 1;
    }
  }
  return false;
}

int LowestFreeDescriptor() {
  const int fd = dup(0);
  close(fd);
  return fd;
}

int64_t RangeNumber(OvFuzzInput *in) {
  switch (ov_fuzz_u8(in) % 4) {
    case 0: return -1;
    case 1: return static_cast<int64_t>(ov_fuzz_u8(in)) - 8;
    case 2: {
      int64_t v;
      ov_fuzz_take(in, &v, sizeof v);
      return v;
    }
    default: return INT64_MIN + ov_fuzz_u8(in);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  (void)argc, (void)argv;
  char pattern[] = "/tmp/ov-fuzz-video-XXXXXX";
  char canonical[PATH_MAX];
  if (mkdtemp(pattern) == nullptr || realpath(pattern, canonical) == nullptr) std::abort();
  g_base = canonical;
  for (const char *dir : {"/game", "/game/sub", "/game/sub/deeper", "/engine", "/outside"}) {
    if (mkdir((g_base + dir).c_str(), 0700) != 0) std::abort();
  }
  Make("/game/movie.webm", 100);
  Make("/game/sub/clip.ogv", 10);
  Make("/game/sub/deeper/e.webm", 3);
  Make("/game/empty.webm", 0);
  Make("/engine/e.webm", 6);
  Make("/outside/outside.webm", 6);
  const bool links = symlink((g_base + "/outside/outside.webm").c_str(), (g_base + "/game/out-link").c_str()) == 0 &&
                     symlink("movie.webm", (g_base + "/game/in-link").c_str()) == 0 &&
                     symlink("sub", (g_base + "/game/dir-link").c_str()) == 0 &&
                     symlink((g_base + "/outside").c_str(), (g_base + "/game/sub/secret-dir").c_str()) == 0 &&
                     symlink((g_base + "/game").c_str(), (g_base + "/game-alias").c_str()) == 0 &&
                     mkfifo((g_base + "/game/pipe.webm").c_str(), 0600) == 0;
  if (!links) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  OvFuzzInput in = {data, size};
  // The roots as the host may hand them: the game root directly or through a link, the engine
  // root or none.
  const uint8_t shape = ov_fuzz_u8(&in);
  const std::string game = g_base + ((shape & 1) ? "/game-alias" : "/game");
  const std::string engine = (shape & 2) ? g_base + "/engine" : std::string();
  std::string path;
  switch (ov_fuzz_u8(&in) % 6) {
    case 0: path = g_base + "/game"; break;
    case 1: path = g_base + "/game-alias"; break;
    case 2: path = g_base + "/engine"; break;
    case 3: path = g_base; break;
    case 4: path = g_base + "/gam"; break;
    default: break;
  }
  const size_t components = ov_fuzz_u8(&in) % 6;
  for (size_t i = 0; i < components; ++i) path += "/" + Component(&in);
  if (ov_fuzz_u8(&in) == 0xFF) path += "/";

  const int free_before = LowestFreeDescriptor();
  const int fd = managed_video_open(path.c_str(), game.c_str(), engine.empty() ? nullptr : engine.c_str());
  struct stat want;
  const bool reachable = Reachable(path, {game, engine}, &want);
  if (fd < 0) {
    OV_FUZZ_CHECK(!reachable);
    OV_FUZZ_CHECK(fd > -4096);
    OV_FUZZ_CHECK(LowestFreeDescriptor() == free_before);
    return 0;
  }
  OV_FUZZ_CHECK(reachable);
  struct stat got;
  OV_FUZZ_CHECK(fstat(fd, &got) == 0 && S_ISREG(got.st_mode));
  OV_FUZZ_CHECK(got.st_dev == want.st_dev && got.st_ino == want.st_ino);
  OV_FUZZ_CHECK((fcntl(fd, F_GETFL) & O_NONBLOCK) != 0);

  int64_t offset = RangeNumber(&in), length = RangeNumber(&in);
  const int64_t given_offset = offset, given_length = length, file_size = got.st_size;
  const int range = managed_video_range(fd, &offset, &length);
  const bool whole = given_offset == -1 && given_length == -1;
  const bool inside = given_offset >= 0 && given_length >= 1 && given_offset <= file_size &&
                      given_length <= file_size - given_offset;
  if (whole && file_size >= 1) {
    OV_FUZZ_CHECK(range == 0 && offset == 0 && length == file_size);
  } else if (inside) {
    OV_FUZZ_CHECK(range == 0 && offset == given_offset && length == given_length);
  } else {
    OV_FUZZ_CHECK(range == -EINVAL);
  }
  close(fd);
  OV_FUZZ_CHECK(LowestFreeDescriptor() == free_before);
  return 0;
}
