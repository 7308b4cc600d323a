/* The Live2D loader entry points of a native module set: the engine's Live2D module "opens" the
 * Cubism Core library and looks its functions up through them, and gets the functions the set was
 * linked against. Any thread, except the log reset (engine main thread). */
#ifndef OV_LIVE2D_BINDING_H
#define OV_LIVE2D_BINDING_H

#ifdef __cplusplus
extern "C" {
#endif

/* The one handle, whatever the path (also null). */
void *OVRenPyLive2DLoadObject(const char *path);
/* Null for a null name, a handle that is neither null nor the handle, or a name it does not bind. */
void *OVRenPyLive2DLoadFunction(void *handle, const char *name);
void OVRenPyLive2DUnloadObject(void *handle);
void OVRenPyLive2DDeallocateMoc(void *moc);
void OVRenPyLive2DDeallocateModel(void *model);
/* Cubism Core stops calling a log callback. */
void OVRenPyLive2DResetLogFunction(void);

#ifdef __cplusplus
}
#endif

#endif
