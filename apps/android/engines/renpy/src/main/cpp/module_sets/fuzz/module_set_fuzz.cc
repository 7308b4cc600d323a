// A native module set descriptor as the bridge and the substrate check it, and the catalog set
// identifiers. The binding tables are heap blocks of exactly the entries they count, so a walk
// past a count is caught; accepted tables are held to the rules read a second way.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "module_set_rules.h"
#include "module_sets/catalog_set_id.h"
#include "module_sets/module_set_validator.h"

namespace {

// Both users pick an entry with a byte modulo 4, so that number has to follow the length of this
// array.
constexpr const char *kAbis[] = {"cp312", "cp39", "cp27", "cp3"};
// Has the form that an accepted digest is held to below: 64 lowercase hexadecimal digits.
constexpr const char kDigest[] = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

void initialiser() {}
int hook(const OVRenPyNativeModuleSetV1 *) { return 0; }

// Owns every text and table of one decoded descriptor.
struct Decoded {
  std::vector<char *> texts;
  OVRenPyNativeModuleBindingV1 *modules = nullptr;
  OVRenPyNativeKeyedModuleBindingV1 *keyed = nullptr;
  const char **requirements = nullptr;
  ~Decoded() {
    for (char *t : texts) free(t);
    free(modules);
    free(keyed);
    free(requirements);
  }
  // The returned pointer stays good until the Decoded goes, even when the vector grows, since only
  // the pointers move and not the characters.
  const char *text(OvFuzzInput *in) {
    texts.push_back(ov_fuzz_text(in, nullptr));
    return texts.back();
  }
};

// A table of count entries, or a one-entry block the reader must not walk when count is past
// the limit it checks first.
template <typename T>
T *table(uint64_t count, uint64_t limit) {
  // A count of 3 gives three entries, so reading a fourth leaves the block. A count of 0 still
  // gives one zeroed entry, so the table pointer is not null merely for being empty.
  const size_t n = count >= 1 && count <= limit ? static_cast<size_t>(count) : 1;
  return static_cast<T *>(calloc(n, sizeof(T)));
}

void check_release(OvFuzzInput *in) {
  const std::string abi = kAbis[ov_fuzz_u8(in) % 4];
  char *raw = ov_fuzz_text(in, nullptr);
  const std::string id = raw;
  free(raw);
  const auto release = ov_bridge::catalogReleaseOf(id, abi);
  if (!release) return;
  // Putting the parts together again must give back the identifier, which shows that nothing was
  // cut off or skipped.
  OV_FUZZ_CHECK("renpy-" + *release + "-" + abi + "-android" == id);
  OV_FUZZ_CHECK(!release->empty() && release->front() != '.' && release->back() != '.');
  OV_FUZZ_CHECK(release->find_first_not_of("0123456789.") == std::string::npos && release->find("..") == std::string::npos);
  const std::string file = ov_bridge::catalogProviderFileName(abi, *release);
  // The first dot must be the one of ".so", three characters from the end, so every dot of the
  // release was replaced.
  OV_FUZZ_CHECK(file.find('/') == std::string::npos && file.find('.') == file.size() - 3);
}

bool ascending(const char *a, const char *b) { return std::strcmp(a, b) < 0; }

void check_descriptor(OvFuzzInput *in) {
  Decoded d;
  OVRenPyNativeModuleSetV1 set{};
  // Each bit spoils one part of the header and a zero byte leaves all of it well formed, so inputs
  // can reach the table checks as well as fail early.
  const uint8_t header = ov_fuzz_u8(in);
  const std::string abi = kAbis[ov_fuzz_u8(in) % 4];
  ov_table_fill_header(&set, (header & 1) ? 0x4F564E4Eu : OV_RENPY_NATIVE_MODULE_SET_MAGIC,
                       (header & 2) ? OV_VERSION(1, 1) : OV_RENPY_NATIVE_MODULE_SET_VERSION,
                       (header & 4) ? 152u : OV_RENPY_NATIVE_MODULE_SET_SIZE);
  set.initializer_abi = (header & 8) ? OV_RENPY_INITIALIZER_PY2 : OV_RENPY_INITIALIZER_PY3;
  // The set keeps bare pointers into these strings, so they have to live until the last check.
  const std::string substrate = "renpy-substrate-" + abi + "-android", uni = "renpy-native-union-" + abi + "-android";
  set.substrate_id = (header & 16) ? d.text(in) : substrate.c_str();
  set.union_id = (header & 32) ? d.text(in) : uni.c_str();
  set.abi = (header & 64) ? d.text(in) : abi.c_str();
  for (auto &digest : set.digests) digest = (header & 128) ? d.text(in) : kDigest;

  const uint8_t hooks = ov_fuzz_u8(in);
  set.bind = (hooks & 1) ? nullptr : hook;
  set.unbind = (hooks & 2) ? nullptr : hook;
  set.teardown = (hooks & 4) ? nullptr : hook;

  // When the first byte is 7 modulo 8 the count is 300; otherwise a second byte gives 0 to 5. The
  // module count is chosen the same way.
  set.requirement_count = ov_fuzz_u8(in) % 8 == 7 ? 300 : ov_fuzz_u8(in) % 6;
  set.module_count = ov_fuzz_u8(in) % 8 == 7 ? 5000 : ov_fuzz_u8(in) % 6;
  // Reaches 6 while an ordinary module count stops at 5, so there can be more keyed modules than
  // modules.
  set.keyed_module_count = ov_fuzz_u8(in) % 7;
  const uint8_t absent = ov_fuzz_u8(in);

  d.requirements = table<const char *>(set.requirement_count, OV_RENPY_MODULE_SET_REQUIREMENTS_MAX);
  // The limit is part of the loop condition because a count past it has only a one-entry block to
  // write to.
  for (uint64_t i = 0; set.requirement_count <= OV_RENPY_MODULE_SET_REQUIREMENTS_MAX && i < set.requirement_count; ++i) d.requirements[i] = d.text(in);
  // Only the descriptor's pointer is made null; d keeps the block and frees it.
  set.requirements = (absent & 1) ? nullptr : d.requirements;

  d.modules = table<OVRenPyNativeModuleBindingV1>(set.module_count, OV_RENPY_MODULE_SET_MODULES_MAX);
  for (uint64_t i = 0; set.module_count <= OV_RENPY_MODULE_SET_MODULES_MAX && i < set.module_count; ++i) {
    OVRenPyNativeModuleBindingV1 &m = d.modules[i];
    const uint8_t shape = ov_fuzz_u8(in);
    m.size = (shape & 1) ? 24 : 32;
    m.index = static_cast<uint32_t>((shape & 2) ? i + 1 : i);
    m.name = d.text(in);
    m.init_symbol = (shape & 4) ? nullptr : d.text(in);
    m.init = (shape & 8) ? nullptr : initialiser;
  }
  set.modules = (absent & 2) ? nullptr : d.modules;

  // The limit is the module count, so 4 keyed entries for 2 modules get a one-entry block.
  d.keyed = table<OVRenPyNativeKeyedModuleBindingV1>(set.keyed_module_count,
                                                     set.module_count <= OV_RENPY_MODULE_SET_MODULES_MAX ? set.module_count : 0);
  // These conditions also protect the body: a keyed entry is filled only if there is at least one
  // module, so the modulo below never divides by zero and the module names are set.
  for (uint64_t i = 0; set.module_count <= OV_RENPY_MODULE_SET_MODULES_MAX && set.keyed_module_count <= set.module_count &&
                      i < set.keyed_module_count; ++i) {
    OVRenPyNativeKeyedModuleBindingV1 &k = d.keyed[i];
    const uint8_t shape = ov_fuzz_u8(in);
    k.size = (shape & 1) ? 32 : 40;
    // Ranges over 0 to 7 and so can point past the modules. The name below wraps the index, so
    // such an entry has a real module's name and only its index is wrong.
    k.module_index = ov_fuzz_u8(in) % 8;
    k.name = (shape & 2) ? d.text(in) : d.modules[k.module_index % set.module_count].name;
    k.key = d.text(in);
    k.init_symbol = (shape & 4) ? nullptr : d.text(in);
    k.init = (shape & 8) ? nullptr : initialiser;
  }
  set.keyed_modules = (absent & 4) ? nullptr : d.keyed;

  std::string error;
  const bool bridge_accepts = ov_bridge::validateNativeModuleSet(&set, abi, error);
  // A refusal must give a reason, and an acceptance must leave none behind.
  OV_FUZZ_CHECK(bridge_accepts == error.empty());
  const bool counts = ov_renpy_module_set_counts_valid(&set);
  if (bridge_accepts) {
    OV_FUZZ_CHECK(counts && set.bind && set.unbind && set.teardown);
    for (const char *digest : set.digests)
      OV_FUZZ_CHECK(std::strlen(digest) == 64 && std::strspn(digest, "0123456789abcdef") == 64);
  }
  // This check runs whatever the bridge answered, as neither acceptance implies the other here.
  if (!ov_renpy_module_set_tables_valid(&set)) return;
  OV_FUZZ_CHECK(counts);
  // Strict order between neighbours also rules out duplicates.
  for (uint64_t i = 1; i < set.requirement_count; ++i) OV_FUZZ_CHECK(ascending(set.requirements[i - 1], set.requirements[i]));
  for (uint64_t i = 1; i < set.module_count; ++i) OV_FUZZ_CHECK(ascending(set.modules[i - 1].name, set.modules[i].name));
  std::vector<bool> keyed(set.module_count, false);
  for (uint64_t i = 0; i < set.keyed_module_count; ++i) {
    const auto &k = set.keyed_modules[i];
    // The range is tested first, since the index is then used on the vector. The flags catch two
    // keyed entries for one module.
    OV_FUZZ_CHECK(k.module_index < set.module_count && !keyed[k.module_index]);
    keyed[k.module_index] = true;
    OV_FUZZ_CHECK(std::strcmp(k.name, set.modules[k.module_index].name) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  OvFuzzInput in = {data, size};
  if (ov_fuzz_u8(&in) & 1) {
    check_release(&in);
  } else {
    check_descriptor(&in);
  }
  return 0;
}
