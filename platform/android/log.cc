// Stand-in for Android's liblog: logcat-style lines on stderr plus a capture for tests.
#include <android/log.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "ov_platform/log_capture.h"

namespace {

// Each message becomes an Entry that is echoed to stderr and kept in a bounded queue, from which
// tests take copies. The print functions format their text and end in __android_log_write, which
// numbers, echoes and stores the entry under one lock, so numbers, output and queue agree in
// order. Copies handed out are plain C memory that the caller returns through
// ov_platform_log_free_entries.
struct Entry {
  uint64_t sequence;
  int priority;
  std::string tag;
  std::string text;
};

// Written by any logging thread, read by tests; guarded by g_mutex (a leaf lock: nothing else is
// taken while it is held).
std::mutex g_mutex;
std::deque<Entry> g_entries;
// Counts evicted entries as well and supplies the next sequence number.
uint64_t g_total = 0;
bool g_echo = true;

char PriorityLetter(int priority) {
  static const char kLetters[] = "??VDIWEFS";
  // The priority is the index into the letters: ANDROID_LOG_INFO is 4 and gives I. Values outside
  // the range give a question mark instead of reading past the array.
  return priority >= 0 && priority <= ANDROID_LOG_SILENT ? kLetters[priority] : '?';
}

void WriteAll(const std::string &bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(STDERR_FILENO, bytes.data() + done, bytes.size() - done);
    // An interrupted write is tried again and a short one continues from where it stopped. Other
    // errors drop the rest silently, since there is nowhere to report them.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// One prefixed line per text line, as logcat shows them, in a single write so that lines of
// different threads do not interleave.
void Echo(int priority, const std::string &tag, const std::string &text) {
  std::string prefix = std::string(1, PriorityLetter(priority)) + "/" + tag + ": ";
  std::string out;
  size_t start = 0;
  // The body runs at least once, so an empty message still prints its prefix. A newline at the
  // very end adds no blank line: for "a\n" start becomes 2, the size, and the loop ends.
  do {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out += prefix;
    out.append(text, start, end - start);
    out += '\n';
    start = end + 1;
  } while (start < text.size());
  WriteAll(out);
}

// Uses malloc because the copy is later released with free. Returns null when memory runs out.
char *Duplicate(const std::string &s) {
  char *copy = static_cast<char *>(std::malloc(s.size() + 1));
  if (copy) std::memcpy(copy, s.c_str(), s.size() + 1);
  return copy;
}

}  // namespace

extern "C" int __android_log_write(int prio, const char *tag, const char *text) {
  Entry entry{0, prio, tag ? tag : "", text ? text : ""};
  std::lock_guard<std::mutex> lock(g_mutex);
  entry.sequence = g_total++;
  if (g_echo) Echo(entry.priority, entry.tag, entry.text);
  // Drops the oldest entry when the queue is full, so a gap before the first stored sequence
  // number shows how many were lost.
  if (g_entries.size() == OV_PLATFORM_LOG_CAPTURE_MAX) g_entries.pop_front();
  g_entries.push_back(std::move(entry));
  return 1;
}

extern "C" int __android_log_vprint(int prio, const char *tag, const char *fmt, va_list ap) {
  char buffer[OV_PLATFORM_LOG_FORMAT_MAX];
  // Longer text is cut to the buffer size. A null format or a formatting error still logs an
  // entry, with empty text.
  if (!fmt || std::vsnprintf(buffer, sizeof buffer, fmt, ap) < 0) buffer[0] = '\0';
  return __android_log_write(prio, tag, buffer);
}

extern "C" int __android_log_print(int prio, const char *tag, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int result = __android_log_vprint(prio, tag, fmt, ap);
  va_end(ap);
  return result;
}

extern "C" size_t ov_platform_log_count(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_entries.size();
}

extern "C" uint64_t ov_platform_log_total(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_total;
}

extern "C" OVPlatformLogEntry *ov_platform_log_copy_entries(size_t *count) {
  std::lock_guard<std::mutex> lock(g_mutex);
  *count = 0;
  // Null with a count of 0 stands for an empty log as well as for a failed allocation.
  if (g_entries.empty()) return nullptr;
  auto *copies = static_cast<OVPlatformLogEntry *>(std::calloc(g_entries.size(), sizeof(OVPlatformLogEntry)));
  if (!copies) return nullptr;
  for (const Entry &entry : g_entries) {
    // The count goes up before the strings are checked, so the clean-up below also covers an entry
    // with only one string copied; free accepts the null one.
    OVPlatformLogEntry &copy = copies[(*count)++];
    copy.sequence = entry.sequence;
    copy.priority = entry.priority;
    copy.tag = Duplicate(entry.tag);
    copy.text = Duplicate(entry.text);
    if (!copy.tag || !copy.text) {
      ov_platform_log_free_entries(copies, *count);
      *count = 0;
      return nullptr;
    }
  }
  return copies;
}

extern "C" void ov_platform_log_free_entries(OVPlatformLogEntry *entries, size_t count) {
  if (!entries) return;
  for (size_t i = 0; i < count; ++i) {
    std::free(entries[i].tag);
    std::free(entries[i].text);
  }
  std::free(entries);
}

// Numbering starts again at 0, so sequences from before and after a clear cannot be compared.
extern "C" void ov_platform_log_clear(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_entries.clear();
  g_total = 0;
}

extern "C" void ov_platform_log_set_stderr_echo(int enabled) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Affects only stderr; entries are still captured while the echo is off.
  g_echo = enabled != 0;
}
