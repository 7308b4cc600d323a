// The payload's module and requirement arrays, apart from the rest of the payload so that it
// builds without the substrate loader.
#include "jni_support/local_ref.h"
#include "module_sets/catalog_payload.h"
#include "session/java_utf8.h"

namespace ov_bridge {
namespace {

constexpr size_t kElementLimit = 256;

}  // namespace

bool allJavaStringsInSet(JNIEnv *env, jobjectArray array, const std::unordered_set<std::string> &names) {
  const jsize count = env->GetArrayLength(array);
  if (count == 0) return false;
  for (jsize i = 0; i < count; ++i) {
    LocalRef element(env, env->GetObjectArrayElement(array, i));
    std::string text;
    if (!readJavaUtf8(env, static_cast<jstring>(element.get()), kElementLimit, text)) return false;
    if (names.count(text) == 0) return false;
  }
  return true;
}

}  // namespace ov_bridge
