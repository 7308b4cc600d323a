/*
 * Decides whether a substrate may be used, by checks in which each relies on those before it. The
 * header proves the descriptor's fields are there, the null checks precede the call for the
 * interpreter's version, and the table is found complete before its abi_version is called. The
 * first failure ends the run with one fixed sentence in error; success leaves error as it was.
 */
#include "substrate/substrate_validator.h"

#include <android/log.h>

#include <cstddef>
#include <cstring>

#include "ov_renpy/runtime_codes.h"
#include "substrate/descriptor_text.h"

namespace ov_bridge {
namespace {

using RuntimeEntry = void (*)(void);

// The table's entries in their order; each is one function pointer wide.
constexpr const char *kRuntimeApiEntries[] = {"abi_version",
                                              "create",
                                              "destroy",
                                              "update_host_geometry",
                                              "forward_lifecycle_with_details",
                                              "start",
                                              "request_stop",
                                              "send_input",
                                              "send_text",
                                              "interaction_state",
                                              "state",
                                              "last_error",
                                              "bind_native_module_set",
                                              "unbind_native_module_set",
                                              "send_extended_input",
                                              "input_capabilities"};
// Entry i lies i pointer widths after this offset, which lets the loop below walk the table
// without naming its members.
constexpr size_t kFirstEntryOffset = offsetof(OVRenPyRuntimeApiV1, abi_version);
// The names are indexed by entry number, so a missing one would make the log read past the array.
static_assert(sizeof kRuntimeApiEntries / sizeof kRuntimeApiEntries[0] == OV_RENPY_RUNTIME_API_ENTRY_COUNT);
// With 16 entries the last must start 15 pointer widths after the first; padding or a field of
// another width in between stops the build here.
static_assert(offsetof(OVRenPyRuntimeApiV1, input_capabilities) ==
              kFirstEntryOffset + (OV_RENPY_RUNTIME_API_ENTRY_COUNT - 1) * sizeof(RuntimeEntry));

// Logs the first missing entry by name, so a refused table says which one it lacks.
bool runtimeApiIsComplete(const OVRenPyRuntimeApiV1 *api) {
  // reserved is read only after the header check has passed. A refusal here logs nothing; only a
  // missing entry is named.
  if (ov_table_check(api, OV_RENPY_RUNTIME_API_MAGIC, OV_RENPY_RUNTIME_API_VERSION, OV_RENPY_RUNTIME_API_SIZE) !=
          OV_TABLE_OK ||
      api->reserved != 0) {
    return false;
  }
  const auto *bytes = reinterpret_cast<const unsigned char *>(api);
  for (size_t i = 0; i < OV_RENPY_RUNTIME_API_ENTRY_COUNT; ++i) {
    RuntimeEntry entry;
    // The entries have different function types; copying the bytes reads each one the same way.
    std::memcpy(&entry, bytes + kFirstEntryOffset + i * sizeof entry, sizeof entry);
    if (entry == nullptr) {
      __android_log_print(ANDROID_LOG_ERROR, "OVRenPy", "Substrate runtime API table lacks %s", kRuntimeApiEntries[i]);
      return false;
    }
  }
  return true;
}

// Returns false every time, so a check can set its message and leave in one statement.
bool fail(std::string &error, const char *text) {
  error = text;
  return false;
}

}  // namespace

bool pythonVersionAnswerMatches(const char *answer, const char *version) {
  if (answer == nullptr || version == nullptr) return false;
  const size_t length = std::strlen(version);
  // An answer shorter than version already differs at its terminator, so answer[length] below is
  // still inside the string.
  if (std::strncmp(answer, version, length) != 0) return false;
  const unsigned char next = static_cast<unsigned char>(answer[length]);
  // For version "3.12.1", "3.12.1 (main" goes on with a space and matches, while "3.12.10" goes on
  // with '0' and does not. An exact match ends in the terminator, which is no digit and so passes.
  return next < '0' || next > '9';
}

bool validateSubstrateDescriptor(const OVRenPySubstrateDescriptorV1 *descriptor, const std::string &abi,
                                 std::string &error) {
  if (descriptor == nullptr) return fail(error, "Substrate accessor returned null descriptor.");
  if (ov_table_check(descriptor, OV_RENPY_SUBSTRATE_DESCRIPTOR_MAGIC, OV_RENPY_SUBSTRATE_DESCRIPTOR_VERSION,
                     OV_RENPY_SUBSTRATE_DESCRIPTOR_SIZE) != OV_TABLE_OK ||
      descriptor->reserved != 0) {
    return fail(error, "Substrate descriptor ABI/header validation failed.");
  }
  // For cp312 the ID must be exactly "renpy-substrate-cp312-android"; a null one counts as a
  // mismatch.
  if (!textEquals(descriptor->substrate_id, "renpy-substrate-" + abi + "-android")) {
    return fail(error, "Substrate descriptor ID mismatch.");
  }
  if (!textEquals(descriptor->abi, abi)) return fail(error, "Substrate descriptor Python ABI mismatch.");
  // An empty version has to be refused here, because the comparison below would let it match an
  // answer that does not begin with a digit.
  if (descriptor->python_version == nullptr || descriptor->python_version[0] == '\0' ||
      descriptor->python_get_version == nullptr) {
    return fail(error, "Substrate descriptor missing Python version metadata.");
  }
  // Runs code of the substrate; a null answer is refused by the comparison.
  if (!pythonVersionAnswerMatches(descriptor->python_get_version(), descriptor->python_version)) {
    return fail(error, "Py_GetVersion does not match the native substrate descriptor.");
  }
  if (!runtimeApiIsComplete(descriptor->runtime_api)) {
    return fail(error, "Substrate runtime API function table is incomplete or invalid.");
  }
  // The number the runtime itself reports, checked apart from the version in the table's header.
  if (descriptor->runtime_api->abi_version() != OV_RENPY_RUNTIME_ABI_VERSION) {
    return fail(error, "Substrate runtime host ABI version mismatch.");
  }
  return true;
}

}  // namespace ov_bridge
