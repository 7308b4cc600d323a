/* Test control of the Android log stand-in (<android/log.h>): what was logged, oldest first.
 *
 * The capture is process-wide, holds the last OV_PLATFORM_LOG_CAPTURE_MAX entries and is safe
 * to read while other threads log. */
#ifndef OV_PLATFORM_LOG_CAPTURE_H
#define OV_PLATFORM_LOG_CAPTURE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define OV_PLATFORM_LOG_CAPTURE_MAX 4096

typedef struct OVPlatformLogEntry {
  uint64_t sequence; /* 0 for the first entry written after start or the last clear */
  int priority;
  char *tag;
  char *text;
} OVPlatformLogEntry;

/* Entries currently held. */
size_t ov_platform_log_count(void);

/* Entries written since start or the last clear, including those dropped as the oldest. */
uint64_t ov_platform_log_total(void);

/* A copy of the held entries, oldest first; *count receives their number. Free it with
 * ov_platform_log_free_entries. Null (and *count 0) when nothing is held. */
OVPlatformLogEntry *ov_platform_log_copy_entries(size_t *count);
void ov_platform_log_free_entries(OVPlatformLogEntry *entries, size_t count);

/* Forgets every entry and restarts the sequence. */
void ov_platform_log_clear(void);

/* Whether entries are also written to stderr (on at start). */
void ov_platform_log_set_stderr_echo(int enabled);

#ifdef __cplusplus
}

#include <string>
#include <vector>

namespace ov_platform {

struct LogLine {
  uint64_t sequence;
  int priority;
  std::string tag;
  std::string text;
};

inline std::vector<LogLine> CapturedLogs() {
  size_t count = 0;
  OVPlatformLogEntry *entries = ov_platform_log_copy_entries(&count);
  std::vector<LogLine> lines;
  lines.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    lines.push_back(LogLine{entries[i].sequence, entries[i].priority, entries[i].tag, entries[i].text});
  }
  ov_platform_log_free_entries(entries, count);
  return lines;
}

}  // namespace ov_platform
#endif

#endif
