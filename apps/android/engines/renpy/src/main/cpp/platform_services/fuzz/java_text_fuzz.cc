// The bridge's Java text rules in a real JVM under -Xcheck:jni (a warning is a finding): bytes from
// the game made into Java strings, and Java's answers (any UTF-16, unpaired surrogates included)
// read back with the bridge's one rule, at any limit. Held to a reference written from the
// Unicode table: well-formed UTF-8 crosses unchanged, each maximal ill-formed part becomes one
// U+FFFD (an encoded surrogate counting as one part, as in Java); an answer reads as its UTF-8 with '?' for an unpaired surrogate, and only when its
// units and its bytes are within the limit and it holds no NUL; a refused answer leaves the text
// as it was. A catalog payload's name array is served only when it has elements and every one
// reads (at 256 bytes) as a name of the set. No call leaves an exception pending or a local
// reference behind.
#include <jni.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "fuzz_input.h"
#include "module_sets/catalog_payload.h"
#include "platform_services/java_text.h"
#include "session/java_utf8.h"
#include "utf8_reference.h"

namespace {

JNIEnv *g_env = nullptr;

jint JNICALL VmOutput(FILE *stream, const char *format, va_list args) {
  char line[1024];
  va_list copy;
  va_copy(copy, args);
  std::vsnprintf(line, sizeof line, format, copy);
  va_end(copy);
  const jint written = static_cast<jint>(std::vfprintf(stream, format, args));
  if (std::strstr(line, "WARNING in native method") != nullptr || std::strstr(line, "WARNING: JNI") != nullptr) {
    std::fprintf(stderr, "-Xcheck:jni: %s\n", line);
    std::abort();
  }
  return written;
}

void AppendUtf8(std::string &out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The length of the maximal part of a well-formed sequence at s[0] (at least 1): what one U+FFFD
// stands for when the sequence there is ill-formed. Java differs from the table in one place: it
// takes the bytes of an encoded surrogate (ED A0..BF 80..BF) as one part.
size_t MaximalSubpart(const uint8_t *s, size_t n) {
  if (n >= 2 && s[0] == 0xED && s[1] >= 0xA0 && s[1] <= 0xBF) return n >= 3 && s[2] >= 0x80 && s[2] <= 0xBF ? 3 : 2;
  for (size_t k = n < 4 ? n : 4; k > 1; --k) {
    // A prefix of k bytes is part of some well-formed sequence when completing it with valid
    // continuation bytes makes one; try the smallest and largest continuations.
    for (uint8_t fill : {uint8_t{0x80}, uint8_t{0xBF}}) {
      uint8_t probe[4] = {fill, fill, fill, fill};
      std::memcpy(probe, s, k);
      for (size_t len = k; len <= 4; ++len) {
        uint32_t scalar;
        if (ov_fuzz_utf8_next(probe, len, &scalar) == len) return k;
      }
    }
  }
  return 1;
}

// Java's String(bytes, "UTF-8"), as UTF-16 units.
std::vector<uint16_t> DecodeWithReplacement(const uint8_t *s, size_t n) {
  std::vector<uint16_t> units;
  for (size_t i = 0; i < n;) {
    uint32_t c;
    size_t len = ov_fuzz_utf8_next(s + i, n - i, &c);
    if (len == 0) {
      c = 0xFFFD;
      len = MaximalSubpart(s + i, n - i);
    }
    if (c >= 0x10000) {
      units.push_back(static_cast<uint16_t>(0xD800 + ((c - 0x10000) >> 10)));
      units.push_back(static_cast<uint16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      units.push_back(static_cast<uint16_t>(c));
    }
    i += len;
  }
  return units;
}

// String.getBytes("UTF-8"): pairs become one scalar, an unpaired surrogate '?'.
std::string EncodeUnits(const std::vector<uint16_t> &units) {
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    const uint16_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((u - 0xD800u) << 10) + (units[i + 1] - 0xDC00u));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      out += '?';
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

// What readJavaUtf8 must give for a string of these units at this limit.
bool ExpectedRead(const std::vector<uint16_t> &units, size_t limit, std::string &bytes) {
  if (units.size() > limit) return false;
  bytes = EncodeUnits(units);
  return bytes.size() <= limit && bytes.find('\0') == std::string::npos;
}

std::vector<uint16_t> JavaUnits(JNIEnv *env, jstring s) {
  std::vector<uint16_t> units(static_cast<size_t>(env->GetStringLength(s)));
  env->GetStringRegion(s, 0, static_cast<jsize>(units.size()), reinterpret_cast<jchar *>(units.data()));
  return units;
}

size_t Limit(OvFuzzInput *in) {
  const uint8_t pick = ov_fuzz_u8(in);
  return pick == 0xFF ? ov_fuzz_u32(in) : pick;
}

// Bytes from the game into a Java string, then read back as the bridge reads every answer.
void GameBytes(JNIEnv *env, OvFuzzInput *in) {
  const size_t limit = Limit(in);
  size_t length;
  uint8_t *bytes = ov_fuzz_rest(in, &length);
  jstring s = platform_services::newJavaUtf8String(env, reinterpret_cast<const char *>(bytes), length);
  OV_FUZZ_CHECK(!env->ExceptionCheck());
  OV_FUZZ_CHECK(s != nullptr);
  const std::vector<uint16_t> units = JavaUnits(env, s);
  OV_FUZZ_CHECK(units == DecodeWithReplacement(bytes, length));

  std::string out = "unchanged", expected;
  const bool read = ov_bridge::readJavaUtf8(env, s, limit, out);
  OV_FUZZ_CHECK(!env->ExceptionCheck());
  OV_FUZZ_CHECK(read == ExpectedRead(units, limit, expected));
  OV_FUZZ_CHECK(out == (read ? expected : "unchanged"));
  // Well-formed bytes cross unchanged.
  std::vector<uint32_t> scalars(length ? length : 1);
  size_t count;
  if (read && ov_fuzz_utf8_decode(bytes, length, scalars.data(), &count)) {
    OV_FUZZ_CHECK(out == std::string(reinterpret_cast<char *>(bytes), length));
  }
  env->DeleteLocalRef(s);
  std::free(bytes);
}

// A Java answer of any units, adopted at a limit over a text that already holds something.
void JavaAnswer(JNIEnv *env, OvFuzzInput *in) {
  const size_t limit = Limit(in);
  std::vector<uint16_t> units;
  while (in->size >= 2) {
    uint16_t u;
    ov_fuzz_take(in, &u, sizeof u);
    units.push_back(u);
  }
  jstring answer = env->NewString(reinterpret_cast<const jchar *>(units.data()), static_cast<jsize>(units.size()));
  OV_FUZZ_CHECK(answer != nullptr && !env->ExceptionCheck());
  std::string expected;
  const bool readable = ExpectedRead(units, limit, expected) && !expected.empty();
  std::string text = "before";
  platform_services::adoptJavaAnswer(env, answer, limit, text);  // deletes answer
  OV_FUZZ_CHECK(!env->ExceptionCheck());
  OV_FUZZ_CHECK(text == (readable ? expected : "before"));
}

// A payload's array of names: known names, unknown ones, nulls and any units, up to 40 of them
// (more than a thread's local references may number), against a set of names.
void PayloadNames(JNIEnv *env, OvFuzzInput *in) {
  static const std::unordered_set<std::string> names = {"renpy.audio.renpysound", "_renpysteam", "\xc3\xa9t\xc3\xa9",
                                                        std::string(256, 'n'), std::string(257, 'n')};
  static const char *const known[] = {"renpy.audio.renpysound", "_renpysteam", "\xc3\xa9t\xc3\xa9", "unknown"};
  jclass string_class = env->FindClass("java/lang/String");
  OV_FUZZ_CHECK(string_class != nullptr);
  const jsize count = ov_fuzz_u8(in) % 41;
  jobjectArray array = env->NewObjectArray(count, string_class, nullptr);
  OV_FUZZ_CHECK(array != nullptr);
  bool expected = count > 0;
  for (jsize i = 0; i < count; ++i) {
    const uint8_t pick = ov_fuzz_u8(in);
    std::string wanted;
    jstring element = nullptr;
    if (pick < 0xC0) {
      wanted = known[pick % 4];
      element = env->NewStringUTF(wanted.c_str());
    } else if (pick < 0xE0) {
      wanted = std::string(pick & 1 ? 257 : 256, 'n');
      element = env->NewStringUTF(wanted.c_str());
    } else if (pick < 0xFF) {
      std::vector<uint16_t> units(ov_fuzz_u8(in) % 8);
      for (uint16_t &u : units) ov_fuzz_take(in, &u, sizeof u);
      element = env->NewString(reinterpret_cast<const jchar *>(units.data()), static_cast<jsize>(units.size()));
      if (!ExpectedRead(units, 256, wanted)) wanted = "(unreadable)";
    }
    if (element != nullptr) {
      env->SetObjectArrayElement(array, i, element);
      env->DeleteLocalRef(element);
    }
    expected = expected && element != nullptr && names.count(wanted) != 0 && wanted.size() <= 256;
  }
  OV_FUZZ_CHECK(!env->ExceptionCheck());
  OV_FUZZ_CHECK(ov_bridge::allJavaStringsInSet(env, array, names) == expected);
  OV_FUZZ_CHECK(!env->ExceptionCheck());
  env->DeleteLocalRef(array);
  env->DeleteLocalRef(string_class);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  (void)argc, (void)argv;
  static char check[] = "-Xcheck:jni", rs[] = "-Xrs", perf[] = "-XX:-UsePerfData", heap[] = "-Xmx256m",
              hook[] = "vfprintf";
  JavaVMOption options[] = {{check, nullptr}, {rs, nullptr}, {perf, nullptr}, {heap, nullptr},
                            {hook, reinterpret_cast<void *>(VmOutput)}};
  JavaVMInitArgs args{};
  args.version = JNI_VERSION_1_6;
  args.nOptions = sizeof options / sizeof options[0];
  args.options = options;
  JavaVM *vm = nullptr;
  if (JNI_CreateJavaVM(&vm, reinterpret_cast<void **>(&g_env), &args) != JNI_OK) {
    std::fprintf(stderr, "no Java VM\n");
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  OvFuzzInput in = {data, size};
  // No local frame of its own: a reference the code under test leaves behind piles up across
  // inputs until -Xcheck:jni warns that the thread's references exceed their capacity.
  switch (ov_fuzz_u8(&in) % 3) {
    case 0: GameBytes(g_env, &in); break;
    case 1: JavaAnswer(g_env, &in); break;
    default: PayloadNames(g_env, &in); break;
  }
  return 0;
}
