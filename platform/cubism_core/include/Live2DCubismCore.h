/* Our declarations of the Cubism Core model runtime (libLive2DCubismCore) as far as the native
 * module sets use it. The sets only hand the functions' addresses to the engine, which calls them
 * with the runtime's own signatures; so apart from the version and log entries, which the sets
 * call themselves, each is declared here as an opaque function whose address is taken. */
#ifndef OV_LIVE2D_CUBISM_CORE_H
#define OV_LIVE2D_CUBISM_CORE_H

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned int csmVersion;
typedef void (*csmLogFunction)(const char *message);

csmVersion csmGetVersion(void);
csmLogFunction csmGetLogFunction(void);
void csmSetLogFunction(csmLogFunction handler);

/* Every other function the sets import, in the runtime's header order. */
#define OV_CUBISM_CORE_OPAQUE_FUNCTIONS(X)                                                             \
  X(csmGetLatestMocVersion) X(csmGetMocVersion) X(csmHasMocConsistency) X(csmReviveMocInPlace)        \
  X(csmGetSizeofModel) X(csmInitializeModelInPlace) X(csmUpdateModel) X(csmGetRenderOrders)           \
  X(csmReadCanvasInfo) X(csmGetParameterCount) X(csmGetParameterIds) X(csmGetParameterTypes)          \
  X(csmGetParameterMinimumValues) X(csmGetParameterMaximumValues) X(csmGetParameterDefaultValues)     \
  X(csmGetParameterValues) X(csmGetParameterRepeats) X(csmGetParameterKeyCounts)                      \
  X(csmGetParameterKeyValues) X(csmGetPartCount) X(csmGetPartIds) X(csmGetPartOpacities)              \
  X(csmGetPartParentPartIndices) X(csmGetPartOffscreenIndices) X(csmGetDrawableCount)                 \
  X(csmGetDrawableIds) X(csmGetDrawableConstantFlags) X(csmGetDrawableDynamicFlags)                   \
  X(csmGetDrawableBlendModes) X(csmGetDrawableTextureIndices) X(csmGetDrawableDrawOrders)             \
  X(csmGetDrawableOpacities) X(csmGetDrawableMaskCounts) X(csmGetDrawableMasks)                       \
  X(csmGetDrawableVertexCounts) X(csmGetDrawableVertexPositions) X(csmGetDrawableVertexUvs)           \
  X(csmGetDrawableIndexCounts) X(csmGetDrawableIndices) X(csmGetDrawableMultiplyColors)               \
  X(csmGetDrawableScreenColors) X(csmGetDrawableParentPartIndices) X(csmResetDrawableDynamicFlags)    \
  X(csmGetOffscreenCount) X(csmGetOffscreenBlendModes) X(csmGetOffscreenOpacities)                    \
  X(csmGetOffscreenOwnerIndices) X(csmGetOffscreenMultiplyColors) X(csmGetOffscreenScreenColors)      \
  X(csmGetOffscreenMaskCounts) X(csmGetOffscreenMasks) X(csmGetOffscreenConstantFlags)

#define OV_CUBISM_CORE_DECLARE_OPAQUE(name) void name(void);
OV_CUBISM_CORE_OPAQUE_FUNCTIONS(OV_CUBISM_CORE_DECLARE_OPAQUE)
#undef OV_CUBISM_CORE_DECLARE_OPAQUE

#ifdef __cplusplus
}
#endif

#endif
