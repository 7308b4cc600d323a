/*
 * Quotes what a run wrote to its two text files into a bounded diagnostic. take_artifact_baseline
 * opens the log root and records both files' metadata before the run. capture_artifacts later
 * looks through the same descriptor, skips a file whose metadata is unchanged and appends the
 * others, or their last part, as escaped text; close_artifact_baseline comes last. Outcomes travel
 * as flag bits, and the append helpers report a cut so that the truncated flag can be set.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "python_session_artifacts.h"
#include "python_session.h"

#define TRACEBACK_NAME "traceback.txt"
#define LOG_NAME "log.txt"
/* Both limits count raw bytes. Escaping can turn one byte into four characters, so 6144 bytes may
   need 24576 and overflow the 16384-byte diagnostic even when the file is within its limit. */
#define TRACEBACK_LIMIT 6144u
#define LOG_LIMIT 4096u

bool session_text_append(char *text, size_t capacity, const char *format, ...) {
  size_t used = strnlen(text, capacity);
  /* With room for the terminator only, nothing can be added, so a non-empty format counts as cut. */
  if (used + 1 >= capacity) return format[0] != '\0';
  va_list args;
  va_start(args, format);
  int written = vsnprintf(text + used, capacity - used, format, args);
  va_end(args);
  if (written < 0) {
    text[used] = '\0';
    return true;
  }
  /* vsnprintf returns the full length it wanted, without the terminator: with 3 bytes left, a
     result of 3 means that two characters were stored. */
  return (size_t)written >= capacity - used;
}

bool append_escaped_excerpt(char *text, size_t capacity, const unsigned char *bytes, size_t count) {
  size_t used = strnlen(text, capacity);
  for (size_t i = 0; i < count; ++i) {
    char escaped[5];
    unsigned char byte = bytes[i];
    if (byte == '\t' || byte == '\n' || (byte >= 32 && byte <= 126)) {
      escaped[0] = (char)byte;
      escaped[1] = '\0';
    } else if (byte == '\r') {
      /* A carriage return becomes a newline, so a CRLF pair gives two line breaks. */
      escaped[0] = '\n';
      escaped[1] = '\0';
    } else {
      snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    }
    size_t length = strlen(escaped);
    if (used + length + 1 > capacity) {
      /* Fill what still fits so the cut lands at the end of the buffer. */
      size_t room = capacity - 1 - used;
      /* With capacity 16384 and 16382 used, a four-character escape has room for 1 character, and
         the last byte takes the terminator. */
      memcpy(text + used, escaped, room);
      text[used + room] = '\0';
      return true;
    }
    memcpy(text + used, escaped, length + 1);
    used += length;
  }
  return false;
}

static void examine(int directory, const char *name, ArtifactState *state) {
  struct stat info;
  memset(state, 0, sizeof *state);
  /* A missing file stays all zero with existed false, so one created during the run cannot match
     in unchanged. */
  if (fstatat(directory, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return;
  state->existed = true;
  state->regular = S_ISREG(info.st_mode);
  state->device = info.st_dev;
  state->inode = info.st_ino;
  state->size = info.st_size;
  state->modified = info.st_mtim;
  state->changed = info.st_ctim;
}

void take_artifact_baseline(const char *log_root, ArtifactBaseline *baseline) {
  memset(baseline, 0, sizeof *baseline);
  baseline->directory = -1;
  if (log_root == NULL || log_root[0] != '/') {
    baseline->error_number = EINVAL;
    return;
  }
  /* The descriptor stays open across the run, so later lookups use this same directory even if its
     path is renamed or replaced. */
  baseline->directory = open(log_root, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (baseline->directory < 0) {
    baseline->error_number = errno;
    return;
  }
  examine(baseline->directory, TRACEBACK_NAME, &baseline->traceback);
  examine(baseline->directory, LOG_NAME, &baseline->log);
}

void close_artifact_baseline(ArtifactBaseline *baseline) {
  if (baseline->directory >= 0) close(baseline->directory);
  baseline->directory = -1;
}

static bool same_time(struct timespec a, struct timespec b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

static bool unchanged(const ArtifactState *before, const struct stat *now) {
  /* The change time is compared as well, because a program can set the modification time back with
     ordinary calls but not the change time. */
  return before->existed && before->regular && before->device == now->st_dev && before->inode == now->st_ino &&
         before->size == now->st_size && same_time(before->modified, now->st_mtim) &&
         same_time(before->changed, now->st_ctim);
}

/* The last count bytes before end; false on a read error. *got may be short at end of file. */
static bool read_tail(int file, off_t offset, unsigned char *bytes, size_t count, size_t *got) {
  *got = 0;
  while (*got < count) {
    ssize_t n = pread(file, bytes + *got, count - *got, offset + (off_t)*got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    /* The file may have shrunk since its size was read; the bytes read so far are still used. */
    if (n == 0) break;
    *got += (size_t)n;
  }
  return true;
}

typedef struct Artifact {
  const char *name;
  size_t limit;
  uint32_t flag;
  const ArtifactState *before;
} Artifact;

static uint32_t refuse(char *text, const char *name, const char *status, uint32_t flag) {
  bool cut = session_text_append(text, PYTHON_SESSION_DIAGNOSTIC_CAPACITY, "\nartifact.%s.status=%s", name, status);
  return flag | (cut ? PYTHON_SESSION_ARTIFACT_TRUNCATED : 0u);
}

static uint32_t quote(int file, const struct stat *info, const Artifact *artifact, char *text) {
  unsigned char bytes[TRACEBACK_LIMIT > LOG_LIMIT ? TRACEBACK_LIMIT : LOG_LIMIT];
  /* A 10000-byte log exceeds 4096, so reading starts at offset 5904 and takes the last 4096 bytes;
     a log of exactly 4096 bytes is read whole from 0. */
  bool tail = (uint64_t)info->st_size > artifact->limit;
  size_t want = tail ? artifact->limit : (size_t)info->st_size;
  off_t offset = tail ? info->st_size - (off_t)artifact->limit : 0;
  size_t got = 0;
  if (!read_tail(file, offset, bytes, want, &got))
    return refuse(text, artifact->name, "read_error", PYTHON_SESSION_ARTIFACT_UNAVAILABLE);
  const char *name = artifact->name;
  bool cut = session_text_append(text, PYTHON_SESSION_DIAGNOSTIC_CAPACITY,
                                 "\nartifact.%s.status=captured\nartifact.%s.bytes=%lld\nartifact.%s.excerpt=%s\n---\n",
                                 name, name, (long long)info->st_size, name, tail ? "tail" : "complete");
  /* The call stands left of the || so that it runs even when the earlier append was cut. */
  cut = append_escaped_excerpt(text, PYTHON_SESSION_DIAGNOSTIC_CAPACITY, bytes, got) || cut;
  cut = session_text_append(text, PYTHON_SESSION_DIAGNOSTIC_CAPACITY, "\n---") || cut;
  return artifact->flag | (tail || cut ? PYTHON_SESSION_ARTIFACT_TRUNCATED : 0u);
}

static uint32_t capture_one(int directory, const Artifact *artifact, char *text) {
  struct stat info;
  /* A file that does not exist adds neither text nor a flag. */
  if (fstatat(directory, artifact->name, &info, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? 0u : PYTHON_SESSION_ARTIFACT_UNAVAILABLE;
  if (!S_ISREG(info.st_mode))
    return refuse(text, artifact->name, "rejected_non_regular", PYTHON_SESSION_ARTIFACT_REFUSED);
  /* O_NONBLOCK: a file swapped for a FIFO after the check must not hang the engine thread. */
  int file = openat(directory, artifact->name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (file < 0) {
    return errno == ELOOP ? refuse(text, artifact->name, "rejected_symlink", PYTHON_SESSION_ARTIFACT_REFUSED)
                          : refuse(text, artifact->name, "read_error", PYTHON_SESSION_ARTIFACT_UNAVAILABLE);
  }
  uint32_t flags;
  /* Examined again through the descriptor, since the name may have passed to another file between
     the first check and the open. */
  if (fstat(file, &info) != 0)
    flags = refuse(text, artifact->name, "read_error", PYTHON_SESSION_ARTIFACT_UNAVAILABLE);
  else if (!S_ISREG(info.st_mode))
    flags = refuse(text, artifact->name, "rejected_non_regular", PYTHON_SESSION_ARTIFACT_REFUSED);
  else if (unchanged(artifact->before, &info))
    flags = PYTHON_SESSION_ARTIFACT_UNCHANGED;
  else
    flags = quote(file, &info, artifact, text);
  close(file);
  return flags;
}

uint32_t capture_artifacts(const ArtifactBaseline *baseline, char *text) {
  if (baseline->directory < 0) {
    bool cut = session_text_append(text, PYTHON_SESSION_DIAGNOSTIC_CAPACITY,
                                   "\nartifact.root.status=unavailable\nartifact.root.error=%d", baseline->error_number);
    return PYTHON_SESSION_ARTIFACT_UNAVAILABLE | (cut ? PYTHON_SESSION_ARTIFACT_TRUNCATED : 0u);
  }
  const Artifact traceback = {TRACEBACK_NAME, TRACEBACK_LIMIT, PYTHON_SESSION_ARTIFACT_TRACEBACK, &baseline->traceback};
  const Artifact log = {LOG_NAME, LOG_LIMIT, PYTHON_SESSION_ARTIFACT_LOG, &baseline->log};
  return capture_one(baseline->directory, &traceback, text) | capture_one(baseline->directory, &log, text);
}
