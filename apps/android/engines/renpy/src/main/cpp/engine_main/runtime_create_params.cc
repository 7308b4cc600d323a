/*
 * Lays out a Session's roots, flags and strings as the runtime's create record, borrowing each
 * string instead of copying it, so the Session's strings must not change while the record is in
 * use.
 */
#include "engine_main/runtime_create_params.h"

namespace ov_bridge {
namespace {

// Stands for "no window yet" where the runtime requires a host view.
char g_placeholderHostView;

}  // namespace

OVRenPyRuntimeCreateParamsV1 runtimeCreateParams(const Session &session) {
  // Value-initialised, so fields not set below, such as the reserved ones, reach the runtime as
  // zero.
  OVRenPyRuntimeCreateParamsV1 params{};
  params.size = OV_RENPY_CREATE_PARAMS_VARIANT_SIZE;
  params.version = OV_RENPY_RUNTIME_ABI_VERSION;
  params.game_root = session.roots[kGameRoot].c_str();
  params.save_root = session.roots[kSaveRoot].c_str();
  params.host_view = session.window != nullptr ? static_cast<void *>(session.window) : &g_placeholderHostView;
  params.configuration_flags = session.configFlags;
  params.renpy_root = session.roots[kEngineRoot].c_str();
  params.writable_container_root = session.roots[kWritableContainerRoot].c_str();
  params.cache_root = session.roots[kCacheRoot].c_str();
  params.log_root = session.roots[kLogRoot].c_str();
  params.temporary_root = session.roots[kTemporaryRoot].c_str();
  params.platform_permissions = session.platformBits;
  params.features = session.features.c_str();
  params.substrate_root = session.roots[kSubstrateRoot].c_str();
  params.engine_library_root = session.roots[kEngineLibraryRoot].c_str();
  // An empty variant becomes null, while empty features stay an empty string.
  params.variant = session.variant.empty() ? nullptr : session.variant.c_str();
  return params;
}

}  // namespace ov_bridge
