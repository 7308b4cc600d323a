// The Live2D loader entry points hand out the linked Cubism Core functions.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "expected_sets.h"
#include "ov_cubism_core_standin.h"
#include "ov_renpy_modules/live2d_binding.h"

namespace {

// Puts the ABI tag into the suite name, so results from the different sets can be told apart.
#define LIVE2D_SUITE OV_ABI_SUITE(Live2DBinding)

// Names as the library exports them. csmGetDrawableRenderOrders is left out because it is an alias
// the binding answers, checked separately below.
const char *const cubism_names[] = {
    "csmGetVersion", "csmGetLatestMocVersion", "csmGetMocVersion", "csmHasMocConsistency", "csmGetLogFunction",
    "csmSetLogFunction", "csmReviveMocInPlace", "csmGetSizeofModel", "csmInitializeModelInPlace", "csmUpdateModel",
    "csmGetRenderOrders", "csmReadCanvasInfo", "csmGetParameterCount", "csmGetParameterIds", "csmGetParameterTypes",
    "csmGetParameterMinimumValues", "csmGetParameterMaximumValues", "csmGetParameterDefaultValues",
    "csmGetParameterValues", "csmGetParameterRepeats", "csmGetParameterKeyCounts", "csmGetParameterKeyValues",
    "csmGetPartCount", "csmGetPartIds", "csmGetPartOpacities", "csmGetPartParentPartIndices",
    "csmGetPartOffscreenIndices", "csmGetDrawableCount", "csmGetDrawableIds", "csmGetDrawableConstantFlags",
    "csmGetDrawableDynamicFlags", "csmGetDrawableBlendModes", "csmGetDrawableTextureIndices",
    "csmGetDrawableDrawOrders", "csmGetDrawableOpacities", "csmGetDrawableMaskCounts", "csmGetDrawableMasks",
    "csmGetDrawableVertexCounts", "csmGetDrawableVertexPositions", "csmGetDrawableVertexUvs",
    "csmGetDrawableIndexCounts", "csmGetDrawableIndices", "csmGetDrawableMultiplyColors",
    "csmGetDrawableScreenColors", "csmGetDrawableParentPartIndices", "csmResetDrawableDynamicFlags",
    "csmGetOffscreenCount", "csmGetOffscreenBlendModes", "csmGetOffscreenOpacities", "csmGetOffscreenOwnerIndices",
    "csmGetOffscreenMultiplyColors", "csmGetOffscreenScreenColors", "csmGetOffscreenMaskCounts",
    "csmGetOffscreenMasks", "csmGetOffscreenConstantFlags"};

// The Cubism Core library the set was linked against, as the dynamic loader bound it.
void *linked_cubism_function(const char *name) {
  // RTLD_NOLOAD finds the library only if it is already in the process, so a null result shows
  // that the set did not bring it in.
  void *core = dlopen("libLive2DCubismCore.so", RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(core, nullptr) << "the set is not linked against Cubism Core";
  void *function = core != nullptr ? dlsym(core, name) : nullptr;
  // Gives back just the reference taken above. The library stays loaded through the set that links
  // it, so the function pointer remains valid.
  if (core != nullptr) dlclose(core);
  return function;
}

TEST(LIVE2D_SUITE, EveryNameReachesTheLinkedFunction) {
  // Catches a name dropped from the list, which the loop below could not notice.
  ASSERT_EQ(sizeof cubism_names / sizeof cubism_names[0], 55u);
  // The path does not exist, yet lookups through this handle must work: the functions come from
  // the linked library, not from the path.
  void *handle = OVRenPyLive2DLoadObject("/nonexistent/libLive2DCubismCore.so");
  for (const char *name : cubism_names) {
    SCOPED_TRACE(name);
    void *expected = linked_cubism_function(name);
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(OVRenPyLive2DLoadFunction(handle, name), expected);
    // A null handle is accepted and gives the same function as the real one.
    EXPECT_EQ(OVRenPyLive2DLoadFunction(nullptr, name), expected);
  }
  // The alias has to lead to the function the library calls csmGetRenderOrders.
  EXPECT_EQ(OVRenPyLive2DLoadFunction(handle, "csmGetDrawableRenderOrders"), linked_cubism_function("csmGetRenderOrders"));
  // A call through what the binding answered lands in the library.
  auto get_version = reinterpret_cast<unsigned (*)()>(OVRenPyLive2DLoadFunction(handle, "csmGetVersion"));
  // Compared as a difference, since earlier calls in the process may have raised the counter.
  const long before = ov_cubism_core_call_count("csmGetVersion");
  get_version();
  EXPECT_EQ(ov_cubism_core_call_count("csmGetVersion"), before + 1);
}

TEST(LIVE2D_SUITE, OneHandleForEveryPath) {
  void *handle = OVRenPyLive2DLoadObject(nullptr);
  ASSERT_NE(handle, nullptr);
  for (const char *path : {"", "libLive2DCubismCore.so", "/nonexistent/x.so"}) EXPECT_EQ(OVRenPyLive2DLoadObject(path), handle) << path;
}

TEST(LIVE2D_SUITE, RefusedLookups) {
  void *handle = OVRenPyLive2DLoadObject(nullptr);
  // Its address is a non-null pointer that cannot be the binding's handle.
  int other = 0;
  struct Case {
    const char *label;
    void *handle;
    const char *name;
  } cases[] = {
      {"null name", handle, nullptr},
      {"foreign handle", &other, "csmGetVersion"},
      {"foreign handle, alias", &other, "csmGetDrawableRenderOrders"},
      {"other case", handle, "csmgetversion"},
      {"prefix", handle, "csmGet"},
      {"empty", handle, ""},
      {"not a Cubism name", nullptr, "dlopen"},
  };
  // The dlopen row uses the accepted null handle and a function that does exist in the process, so
  // a binding that passed names straight to dlsym would fail it. The case and prefix rows demand
  // an exact match of the whole name.
  for (const Case &c : cases) EXPECT_EQ(OVRenPyLive2DLoadFunction(c.handle, c.name), nullptr) << c.label;
}

TEST(LIVE2D_SUITE, UnloadAndDeallocationLeaveLookupsWorking) {
  void *handle = OVRenPyLive2DLoadObject("a");
  // Plain stack memory: a deallocation function that really freed its argument would break the
  // process here.
  char moc[16], model[16];
  OVRenPyLive2DDeallocateMoc(moc);
  OVRenPyLive2DDeallocateModel(model);
  OVRenPyLive2DUnloadObject(handle);
  // After the unload a new load still gives the old handle, and lookups through it work.
  EXPECT_EQ(OVRenPyLive2DLoadObject("b"), handle);
  EXPECT_EQ(OVRenPyLive2DLoadFunction(handle, "csmUpdateModel"), linked_cubism_function("csmUpdateModel"));
}

// Does nothing; the test needs its address to recognise the callback.
void record_log(const char *) {}

using LogFunction = void (*)(const char *);

TEST(LIVE2D_SUITE, ResetClearsTheLogCallback) {
  auto set_log = reinterpret_cast<void (*)(LogFunction)>(OVRenPyLive2DLoadFunction(nullptr, "csmSetLogFunction"));
  auto get_log = reinterpret_cast<LogFunction (*)()>(OVRenPyLive2DLoadFunction(nullptr, "csmGetLogFunction"));
  set_log(record_log);
  // Makes sure a callback is really set, or the null check at the end would prove nothing.
  ASSERT_EQ(get_log(), record_log);
  const long sets = ov_cubism_core_call_count("csmSetLogFunction");
  OVRenPyLive2DResetLogFunction();
  // The reset has to go through the library's own setter, exactly once.
  EXPECT_EQ(ov_cubism_core_call_count("csmSetLogFunction"), sets + 1);
  EXPECT_EQ(get_log(), nullptr);
}

// Engine 8.5.4 reaches the loader under its own names; only the cp312 set carries them.
TEST(LIVE2D_SUITE, EngineLoaderNames) {
  const bool carried = std::string(expected_set().abi) == "cp312";
  struct Pair {
    const char *engine_name;
    void *same_as;
  } pairs[] = {
      {"load_live2d_object", reinterpret_cast<void *>(OVRenPyLive2DLoadObject)},
      {"load_live2d_function", reinterpret_cast<void *>(OVRenPyLive2DLoadFunction)},
      {"deallocate_live2d_moc", reinterpret_cast<void *>(OVRenPyLive2DDeallocateMoc)},
      {"deallocate_live2d_model", reinterpret_cast<void *>(OVRenPyLive2DDeallocateModel)},
  };
  // Searches the whole process. Where the names are carried, each must be the same address as the
  // binding's function; in the other sets the symbol must be absent, so null is expected.
  for (const Pair &p : pairs) EXPECT_EQ(dlsym(RTLD_DEFAULT, p.engine_name), carried ? p.same_as : nullptr) << p.engine_name;
}

}  // namespace
