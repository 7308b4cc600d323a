// Stand-in for bionic's system properties: a table that tests fill.
#include <sys/system_properties.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "ov_platform/system_properties_control.h"

namespace {

// Written by tests, read by any thread; guarded by g_mutex (a leaf lock).
std::mutex g_mutex;
std::map<std::string, std::string> g_properties;
// Lookups per name, kept apart from g_properties so that names never set are counted too and
// removing a property keeps its count.
std::map<std::string, uint64_t> g_reads;

}  // namespace

// The caller's buffer must hold PROP_VALUE_MAX bytes: the copy has no bound of its own and relies
// on the limit the setter enforces. A stored "abc" writes 4 bytes and returns 3; an unknown name
// leaves an empty string and returns 0.
extern "C" int __system_property_get(const char *name, char *value) {
  if (!value) return 0;
  value[0] = '\0';
  if (!name) return 0;
  std::lock_guard<std::mutex> lock(g_mutex);
  ++g_reads[name];
  auto it = g_properties.find(name);
  if (it == g_properties.end()) return 0;
  std::memcpy(value, it->second.c_str(), it->second.size() + 1);
  return static_cast<int>(it->second.size());
}

extern "C" int ov_platform_set_system_property(const char *name, const char *value) {
  if (!name || !*name) return -1;
  // The terminator takes the last byte, so a value of PROP_VALUE_MAX characters is already too
  // long.
  if (value && std::strlen(value) >= PROP_VALUE_MAX) return -1;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (value) {
    g_properties[name] = value;
  } else {
    g_properties.erase(name);
  }
  return 0;
}

extern "C" void ov_platform_clear_system_properties(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_properties.clear();
  g_reads.clear();
}

extern "C" uint64_t ov_platform_system_property_reads(const char *name) {
  if (!name) return 0;
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_reads.find(name);
  return it == g_reads.end() ? 0 : it->second;
}
