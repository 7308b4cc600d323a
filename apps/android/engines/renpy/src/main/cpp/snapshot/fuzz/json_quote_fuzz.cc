// The snapshot's JSON quoting of arbitrary bytes (log lines, error texts): whatever the bytes, the
// literal reads back as them under a strict JSON reader and holds no raw control byte.
#include <cstdio>
#include <string>

#include "fuzz_input.h"
#include "json_string_reader.h"
#include "snapshot/json_quote.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  std::string out = "[";
  ov_bridge::appendJsonQuoted(out, bytes);
  out += ',';
  out += ov_bridge::jsonQuote(bytes.substr(0, size / 2));
  out += ']';
  size_t at = 1;
  const auto first = ov_fuzz::readJsonString(out, at);
  OV_FUZZ_CHECK(first && *first == bytes);
  OV_FUZZ_CHECK(at < out.size() && out[at] == ',');
  ++at;
  const auto second = ov_fuzz::readJsonString(out, at);
  OV_FUZZ_CHECK(second && *second == bytes.substr(0, size / 2));
  OV_FUZZ_CHECK(at == out.size() - 1);
  return 0;
}
