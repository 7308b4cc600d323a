// The URL shape the platform module checks before the host opens a URL the game gives: an
// accepted text has a scheme of 1 to 32 scheme bytes that starts with a letter and is now lower
// case, nothing else in it changed, no control byte, space or NUL anywhere, and an authority after
// "http:" or "https:"; accepting is idempotent, and only the scheme is ever written.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_input.h"

extern "C" {
#include "platform_url.h"
}

namespace {

bool SchemeByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  OvFuzzInput in = {data, size};
  size_t length;
  uint8_t *bytes = ov_fuzz_rest(&in, &length);  // exact size, no NUL after it
  char *url = reinterpret_cast<char *>(bytes);
  const std::string given(url, length);
  size_t scheme = 0;
  const bool accepted = platform_url_normalise(url, length, &scheme);
  const std::string now(url, length);
  const size_t colon = given.find(':');
  // Only scheme bytes, and only by lowering ASCII letters, are ever changed.
  for (size_t i = 0; i < length; ++i) {
    if (now[i] == given[i]) continue;
    OV_FUZZ_CHECK(colon != std::string::npos && i < colon);
    OV_FUZZ_CHECK(given[i] >= 'A' && given[i] <= 'Z' && now[i] == given[i] - 'A' + 'a');
  }
  if (accepted) {
    OV_FUZZ_CHECK(length >= 1 && length <= PLATFORM_URL_MAX_BYTES);
    OV_FUZZ_CHECK(scheme == colon && scheme >= 1 && scheme <= PLATFORM_URL_SCHEME_MAX_BYTES);
    OV_FUZZ_CHECK(now[0] >= 'a' && now[0] <= 'z');
    for (size_t i = 0; i < scheme; ++i) OV_FUZZ_CHECK(SchemeByte(static_cast<unsigned char>(now[i])));
    for (unsigned char c : now) OV_FUZZ_CHECK(c > 0x20 && c != 0x7F);
    const std::string name = now.substr(0, scheme);
    if (name == "http" || name == "https") {
      const std::string rest = now.substr(scheme + 1);
      OV_FUZZ_CHECK(rest.size() >= 3 && rest.compare(0, 2, "//") == 0 && rest[2] != '/');
    }
    size_t again = 0;
    OV_FUZZ_CHECK(platform_url_normalise(url, length, &again) && again == scheme);
    OV_FUZZ_CHECK(std::string(url, length) == now);
  } else if (length >= 1 && length <= PLATFORM_URL_MAX_BYTES && colon != std::string::npos && colon >= 1 &&
             colon <= PLATFORM_URL_SCHEME_MAX_BYTES) {
    // Refused although it had the outline: one of the byte rules must have been broken.
    bool broken = !((given[0] >= 'a' && given[0] <= 'z') || (given[0] >= 'A' && given[0] <= 'Z'));
    for (size_t i = 0; i < colon; ++i) {
      const unsigned char c = static_cast<unsigned char>(given[i]);
      broken |= !(SchemeByte(c) || (c >= 'A' && c <= 'Z'));
    }
    for (unsigned char c : given) broken |= c <= 0x20 || c == 0x7F;
    const std::string name = now.substr(0, colon), rest = given.substr(colon + 1);
    if (name == "http" || name == "https") broken |= !(rest.size() >= 3 && rest.compare(0, 2, "//") == 0 && rest[2] != '/');
    OV_FUZZ_CHECK(broken);
  }
  std::free(bytes);
  return 0;
}
