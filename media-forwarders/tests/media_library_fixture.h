// What the tests know of a built media library: its file, version node and the generated list of
// forwarded names, and how to read a stub's slot.
#ifndef OV_MEDIA_LIBRARY_FIXTURE_H
#define OV_MEDIA_LIBRARY_FIXTURE_H

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace ov_media_test {

struct MediaLibrary {
  const char *label;
  const char *file;
  const char *node;
  const char *names;  // forwarded_names.tsv of the library
};

inline void PrintTo(const MediaLibrary &library, std::ostream *os) { *os << library.label; }

struct Forwarded {
  std::string stub;     // exported name
  std::string name;     // name looked up in the target
  std::string library;  // the target's file name as the loader maps it
};

inline std::vector<Forwarded> ReadForwarded(const char *tsv) {
  std::vector<Forwarded> rows;
  std::ifstream in(tsv);
  std::string line;
  while (std::getline(in, line)) {
    size_t a = line.find('\t'), b = line.find('\t', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    rows.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
  }
  return rows;
}

// Every stub starts with endbr64 and then loads its slot with `movq disp32(%rip), %r11`; the
// slot's address follows from the displacement. Null when the code is not of that form.
inline void *const *SlotOf(const void *stub) {
  static const uint8_t kPrologue[] = {0xf3, 0x0f, 0x1e, 0xfa, 0x4c, 0x8b, 0x1d};
  const uint8_t *code = static_cast<const uint8_t *>(stub);
  if (std::memcmp(code, kPrologue, sizeof kPrologue) != 0) return nullptr;
  int32_t displacement;
  std::memcpy(&displacement, code + sizeof kPrologue, sizeof displacement);
  return reinterpret_cast<void *const *>(code + sizeof kPrologue + 4 + displacement);
}

inline void *OpenOrFail(const char *file, int flags = RTLD_NOW | RTLD_LOCAL) {
  void *handle = dlopen(file, flags);
  EXPECT_NE(handle, nullptr) << dlerror();
  return handle;
}

template <typename F>
F Stub(void *library, const char *name, const char *node) {
  void *address = dlvsym(library, name, node);
  EXPECT_NE(address, nullptr) << name << "@" << node;
  return reinterpret_cast<F>(address);
}

}  // namespace ov_media_test

#endif
