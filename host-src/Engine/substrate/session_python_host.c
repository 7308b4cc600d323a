#include "session_python_host.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "control_module.h"
#include "host_bridge_client.h"
#include "module_set_binding.h"
#include "platform_module.h"
#include "substrate_identity.h"

#define PLATFORM_TAG "android-x86_64"

int session_register_modules(void) {
  if (register_control_module() != 0 || register_platform_module() != 0) return -1;
  return register_selected_module_inittab();
}

/* The interpreter's compiled standard modules, when the home has them: without this directory on
 * the search path the standard library cannot import its own extensions. A home without it gets
 * none rather than a path the host would refuse. */
static const char *compiled_modules_dir(const char *stdlib_dir, char *buffer, size_t size) {
  int length = snprintf(buffer, size, "%s/lib-dynload", stdlib_dir);
  struct stat info;
  if (length < 0 || (size_t)length >= size || stat(buffer, &info) != 0 || !S_ISDIR(info.st_mode)) return NULL;
  return buffer;
}

void session_python_host_params(RenPyRuntime *rt, SessionPythonHostParams *out) {
  memset(out, 0, sizeof *out);
  OVRenPyPythonHostParamsV1 *p = &out->params;
  p->size = sizeof *p;
  p->substrate_root = rt->session.substrate_root;
  p->stdlib_dir = rt->session.stdlib_dir;
  p->extra_search_path =
      compiled_modules_dir(rt->session.stdlib_dir, out->extra_search_path, sizeof out->extra_search_path);
  p->renpy_root = rt->session.renpy_root;
  p->engine_release = rt->module_set->engine_release;
  p->abi_tag = OV_SUBSTRATE_ABI;
  p->module_set_id = rt->module_set->set_id;
  p->platform_tag = PLATFORM_TAG;
  p->device_idiom = (uint32_t)host_bridge_device_idiom();
  p->preferred_locale = host_bridge_preferred_locale();
  p->register_modules = session_register_modules;
  p->variant = rt->session.variant;
  p->adapter_root = host_bridge_adapter_root();
}
