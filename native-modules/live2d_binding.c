/* The set is linked against Cubism Core, so the engine's loader is answered here instead of
 * opening the library by path: one fixed handle, and the linked functions by name. */
#include "ov_renpy_modules/live2d_binding.h"

#include <stddef.h>
#include <string.h>

#include "Live2DCubismCore.h"
#include "module_set_family.h"

typedef void (*OvAnyFunction)(void);

static const char handle_object = 0;

static const struct {
  const char *name;
  OvAnyFunction function;
} bound_functions[] = {
    /* The engine asks for this name too; Cubism Core has it as csmGetRenderOrders. */
    {"csmGetDrawableRenderOrders", csmGetRenderOrders},
    {"csmGetVersion", (OvAnyFunction)csmGetVersion},
    {"csmGetLogFunction", (OvAnyFunction)csmGetLogFunction},
    {"csmSetLogFunction", (OvAnyFunction)csmSetLogFunction},
#define OV_BOUND(name) {#name, name},
    OV_CUBISM_CORE_OPAQUE_FUNCTIONS(OV_BOUND)
#undef OV_BOUND
};

OV_MODULES_EXPORT void *OVRenPyLive2DLoadObject(const char *path) {
  (void)path;
  return (void *)&handle_object;
}

OV_MODULES_EXPORT void *OVRenPyLive2DLoadFunction(void *handle, const char *name) {
  /* The engine also looks functions up with a null handle, without opening anything first. */
  if (name == NULL || (handle != NULL && handle != &handle_object)) return NULL;
  for (size_t i = 0; i < sizeof bound_functions / sizeof bound_functions[0]; ++i)
    if (strcmp(bound_functions[i].name, name) == 0) return (void *)bound_functions[i].function;
  return NULL;
}

/* The library stays linked, and the engine owns and frees the moc and model buffers itself. */
OV_MODULES_EXPORT void OVRenPyLive2DUnloadObject(void *handle) { (void)handle; }
OV_MODULES_EXPORT void OVRenPyLive2DDeallocateMoc(void *moc) { (void)moc; }
OV_MODULES_EXPORT void OVRenPyLive2DDeallocateModel(void *model) { (void)model; }

OV_MODULES_EXPORT void OVRenPyLive2DResetLogFunction(void) { csmSetLogFunction(NULL); }

#ifdef OV_LIVE2D_ENGINE_LOADER_NAMES
/* The names under which this engine release reaches its loader and memory hooks. */
#define OV_SAME_AS(target) __attribute__((alias(#target), visibility("default")))
void *load_live2d_object(const char *path) OV_SAME_AS(OVRenPyLive2DLoadObject);
void *load_live2d_function(void *handle, const char *name) OV_SAME_AS(OVRenPyLive2DLoadFunction);
void deallocate_live2d_moc(void *moc) OV_SAME_AS(OVRenPyLive2DDeallocateMoc);
void deallocate_live2d_model(void *model) OV_SAME_AS(OVRenPyLive2DDeallocateModel);
#endif
