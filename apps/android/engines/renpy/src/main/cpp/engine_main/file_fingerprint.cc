/*
 * Identifies a regular file by its stat data and, on request, reads it through the same
 * descriptor. Checks, fingerprint and content therefore concern one file even if the path is
 * replaced meanwhile.
 */
#include "engine_main/file_fingerprint.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ov_bridge {
namespace {

void readAll(int fd, size_t size, std::string &content) {
  content.assign(size, '\0');
  size_t filled = 0;
  while (filled < size) {
    // A file that shrank after fstat reads 0 here, and an error reads -1; both end the loop, and
    // the resize below drops the unread zeros.
    const ssize_t got = read(fd, &content[filled], size - filled);
    if (got < 1) break;
    filled += static_cast<size_t>(got);
  }
  content.resize(filled);
}

}  // namespace

std::string readFileFingerprint(const std::string &path, std::string *content) {
  // The roots are the game's to write: a FIFO or device there must not block SDL_main in open.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  // On this return and the next, content keeps what the caller had in it.
  if (fd < 0) return std::string();
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > kFingerprintMaxBytes) {
    close(fd);
    return std::string();
  }
  const std::string fingerprint =
      std::to_string(static_cast<unsigned long long>(status.st_dev)) + ":" +
      std::to_string(static_cast<unsigned long long>(status.st_ino)) + ":" +
      std::to_string(static_cast<long long>(status.st_size)) + ":" +
      std::to_string(static_cast<long long>(status.st_mtim.tv_sec)) + ":" +
      std::to_string(static_cast<long long>(status.st_mtim.tv_nsec));
  if (content != nullptr) readAll(fd, static_cast<size_t>(status.st_size), *content);
  close(fd);
  return fingerprint;
}

}  // namespace ov_bridge
