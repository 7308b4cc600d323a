// A substrate's descriptor and runtime API table as the bridge checks them while loading, and the
// versioned header check every reader of a table shares (the host bridge table, the init record,
// the descriptor, the API table, the media backend and the module set records).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_input.h"
#include "ov_renpy/host_bridge.h"
#include "ov_renpy/media_backend.h"
#include "ov_renpy/native_module_set.h"
#include "ov_renpy/runtime_codes.h"
#include "ov_renpy/substrate.h"
#include "substrate/substrate_validator.h"

namespace {

// cp3 is the beginning of cp312 and cp39, so a comparison by prefix alone would be caught. The
// validator takes the name it is given and does not ask whether it is a known ABI.
constexpr const char *kAbis[] = {"cp312", "cp39", "cp27", "cp3"};

// Globals, because the function pointers in the descriptor and the table take no argument to carry
// a value. check_descriptor sets both before the validator can call them.
const char *version_answer = "";
uint32_t abi_answer = 0;
const char *get_version() { return version_answer; }
uint32_t abi_version() { return abi_answer; }
// Fills table slots that only have to be non-null; the validator calls none of them but
// abi_version, which gets a real function.
void entry() {}

// What ov_table_check is asked for: magic and version must be equal, size is a minimum.
struct Family {
  uint32_t magic, version, size;
};
constexpr Family kFamilies[] = {
    {OV_RENPY_HOST_BRIDGE_MAGIC, OV_RENPY_HOST_BRIDGE_VERSION, OV_RENPY_HOST_BRIDGE_SIZE},
    {OV_RENPY_SUBSTRATE_INIT_MAGIC, OV_RENPY_SUBSTRATE_INIT_VERSION, OV_RENPY_SUBSTRATE_INIT_SIZE},
    {OV_RENPY_SUBSTRATE_DESCRIPTOR_MAGIC, OV_RENPY_SUBSTRATE_DESCRIPTOR_VERSION, OV_RENPY_SUBSTRATE_DESCRIPTOR_SIZE},
    {OV_RENPY_RUNTIME_API_MAGIC, OV_RENPY_RUNTIME_API_VERSION, OV_RENPY_RUNTIME_API_SIZE},
    {OV_RENPY_MEDIA_BACKEND_MAGIC, OV_RENPY_MEDIA_BACKEND_VERSION, OV_RENPY_MEDIA_BACKEND_SIZE},
    {OV_RENPY_NATIVE_MODULE_SET_MAGIC, OV_RENPY_NATIVE_MODULE_SET_VERSION, OV_RENPY_NATIVE_MODULE_SET_SIZE},
};

void check_header(OvFuzzInput *in) {
  // The 6 is the length of kFamilies: a larger number would index past the array, a smaller one
  // would leave a family out.
  const Family &f = kFamilies[ov_fuzz_u8(in) % 6];
  size_t length = 0;
  uint8_t *bytes = ov_fuzz_rest(in, &length);
  // ov_table_check is given no length, so input shorter than a header is not handed to it.
  if (length >= sizeof(OVVersionedHeader)) {
    OVVersionedHeader h;
    std::memcpy(&h, bytes, sizeof h);
    // The order counts when several fields are wrong: magic is reported before version, and
    // version before size. A size above the minimum is accepted.
    const OVTableCheck expected = h.magic != f.magic       ? OV_TABLE_BAD_MAGIC
                                  : h.version != f.version ? OV_TABLE_BAD_VERSION
                                  : h.size < f.size        ? OV_TABLE_TOO_SMALL
                                                           : OV_TABLE_OK;
    OV_FUZZ_CHECK(ov_table_check(bytes, f.magic, f.version, f.size) == expected);
  }
  free(bytes);
}

void check_descriptor(OvFuzzInput *in) {
  const std::string abi = kAbis[ov_fuzz_u8(in) % 4];
  // Each bit of shape spoils or replaces one part of the descriptor and each bit of api_shape one
  // part of the table; a zero bit leaves the right value.
  const uint8_t shape = ov_fuzz_u8(in), api_shape = ov_fuzz_u8(in);
  // An entry is removed only when the first byte is 0xFF, so other inputs keep a full table and
  // can reach the last check. A second byte of 5, for example, clears entry 5.
  const uint16_t missing = static_cast<uint16_t>(ov_fuzz_u8(in) == 0xFF ? 1u << (ov_fuzz_u8(in) % 16) : 0);
  abi_answer = (api_shape & 8) ? ov_fuzz_u32(in) : OV_RENPY_RUNTIME_ABI_VERSION;
  char *id = ov_fuzz_text(in, nullptr), *abi_text = ov_fuzz_text(in, nullptr);
  char *pinned = ov_fuzz_text(in, nullptr), *answer = ov_fuzz_text(in, nullptr);
  version_answer = answer;

  // Allocated at its exact size, so a read past the record leaves the block, where a memory
  // sanitizer can notice it.
  auto *api = static_cast<OVRenPyRuntimeApiV1 *>(calloc(1, sizeof(OVRenPyRuntimeApiV1)));
  ov_table_fill_header(api, (api_shape & 1) ? 0 : OV_RENPY_RUNTIME_API_MAGIC,
                       (api_shape & 2) ? OV_VERSION(1, 2) : OV_RENPY_RUNTIME_API_VERSION,
                       (api_shape & 4) ? OV_RENPY_RUNTIME_API_SIZE - 8 : OV_RENPY_RUNTIME_API_SIZE);
  api->reserved = (api_shape & 16) ? 1 : 0;
  auto *entries = reinterpret_cast<unsigned char *>(api) + offsetof(OVRenPyRuntimeApiV1, abi_version);
  for (unsigned i = 0; i < OV_RENPY_RUNTIME_API_ENTRY_COUNT; ++i) {
    void (*fn)(void) = (missing & (1u << i)) ? nullptr : entry;
    // The entries have different function types, so each pointer is copied in as bytes.
    std::memcpy(entries + i * sizeof fn, &fn, sizeof fn);
  }
  // Slot 0 is called and not just tested for null, so the filler is replaced by a function of the
  // right type.
  if (!(missing & 1)) api->abi_version = abi_version;

  auto *descriptor = static_cast<OVRenPySubstrateDescriptorV1 *>(calloc(1, sizeof(OVRenPySubstrateDescriptorV1)));
  ov_table_fill_header(descriptor, (shape & 1) ? 0 : OV_RENPY_SUBSTRATE_DESCRIPTOR_MAGIC,
                       (shape & 2) ? OV_VERSION(1, 0) : OV_RENPY_SUBSTRATE_DESCRIPTOR_VERSION,
                       (shape & 4) ? OV_RENPY_SUBSTRATE_DESCRIPTOR_SIZE - 8 : OV_RENPY_SUBSTRATE_DESCRIPTOR_SIZE);
  descriptor->reserved = (shape & 8) ? 2 : 0;
  // A named string, because the descriptor keeps a pointer to its characters until the checks are
  // done.
  const std::string right_id = "renpy-substrate-" + abi + "-android";
  descriptor->substrate_id = (shape & 16) ? id : right_id.c_str();
  descriptor->abi = (shape & 32) ? abi_text : abi.c_str();
  descriptor->python_version = (shape & 64) ? nullptr : pinned;
  descriptor->python_get_version = (shape & 128) ? nullptr : get_version;
  descriptor->runtime_api = api;

  std::string error;
  const bool accepted = ov_bridge::validateSubstrateDescriptor(descriptor, abi, error);
  const size_t pinned_length = std::strlen(pinned);
  // The validator refuses an empty pinned version before comparing. The direct check of
  // pythonVersionAnswerMatches below has no such condition, since that function accepts an empty
  // version when the answer does not begin with a digit.
  const bool version_matches = pinned_length > 0 && std::strncmp(answer, pinned, pinned_length) == 0 &&
                               !(answer[pinned_length] >= '0' && answer[pinned_length] <= '9');
  // 15 covers the descriptor's header and reserved bits, 23 (1+2+4+16) those of the table. Bits 16
  // and 32 of shape and bit 8 of api_shape are left out: fuzzed values may happen to be the right
  // ones, so the values themselves are compared.
  const bool expected = (shape & 15) == 0 && right_id == descriptor->substrate_id && abi == descriptor->abi &&
                        !(shape & 64) && !(shape & 128) && version_matches && (api_shape & 23) == 0 && missing == 0 &&
                        abi_answer == OV_RENPY_RUNTIME_ABI_VERSION;
  OV_FUZZ_CHECK(accepted == expected);
  // A refusal always leaves a message and an acceptance leaves error untouched.
  OV_FUZZ_CHECK(accepted == error.empty());
  OV_FUZZ_CHECK(ov_bridge::pythonVersionAnswerMatches(answer, pinned) == (std::strncmp(answer, pinned, pinned_length) == 0 &&
                                                                           !(answer[pinned_length] >= '0' && answer[pinned_length] <= '9')));
  free(descriptor);
  free(api);
  for (char *t : {id, abi_text, pinned, answer}) free(t);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  OvFuzzInput in = {data, size};
  // The lowest bit of the first byte picks the check; the bytes after it are that check's input.
  if (ov_fuzz_u8(&in) & 1) {
    check_header(&in);
  } else {
    check_descriptor(&in);
  }
  return 0;
}
