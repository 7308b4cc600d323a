/*
 * Builds a Session from the Java arguments and publishes it as the process's current one. The
 * checks run in a fixed order (root count, root texts, set identifier and features), and the first
 * failure throws and drops the Session, which nothing else has seen yet. The ABI and the variant
 * are lenient: a bad value falls back to a default. Publishing comes last because it may wait for
 * the previous Session, so bad arguments fail at once.
 */
#include "session/prepare_session.h"

#include <android/log.h>

#include <memory>
#include <string>
#include <vector>

#include "jni_support/local_ref.h"
#include "session/java_utf8.h"
#include "session/session.h"
#include "session/session_slots.h"

namespace ov_bridge {
namespace {

// These limits are inclusive and count UTF-8 bytes without a terminator.
constexpr size_t kRootByteLimit = 4096;
constexpr size_t kSetIdByteLimit = 256;
constexpr size_t kFeaturesByteLimit = 1024;
constexpr size_t kAbiByteLimit = 32;
constexpr size_t kVariantByteLimit = 255;

constexpr const char kIllegalArgument[] = "java/lang/IllegalArgumentException";
constexpr const char kIllegalState[] = "java/lang/IllegalStateException";
constexpr const char kRootCountText[] = "Ren'Py requires 10 isolated absolute root paths.";
constexpr const char kRootText[] = "All Ren'Py roots must be absolute POSIX paths.";
constexpr const char kSettingsText[] = "Ren'Py session identifier and features must be valid text.";
constexpr const char kActiveSessionText[] = "A Ren'Py process may host only one active session.";

// A Java exception that is already pending stands instead of ours.
void throwUnlessPending(JNIEnv *env, const char *className, const char *text) {
  if (env->ExceptionCheck()) return;
  jclass type = env->FindClass(className);
  // FindClass has then left its own exception pending, which Java sees instead.
  if (type == nullptr) return;
  env->ThrowNew(type, text);
  env->DeleteLocalRef(type);
}

// Needs an array already checked to hold kRootCount elements. On failure out may be partly filled,
// which is harmless to the caller because it drops the Session.
bool readRoots(JNIEnv *env, jobjectArray roots, std::vector<std::string> &out) {
  out.assign(kRootCount, std::string());
  for (jsize i = 0; i < static_cast<jsize>(kRootCount); ++i) {
    // Scoped to one pass, so the local references do not pile up over the ten roots.
    LocalRef element(env, env->GetObjectArrayElement(roots, i));
    if (!readJavaUtf8(env, static_cast<jstring>(element.get()), kRootByteLimit, out[i]) || out[i].empty() ||
        out[i][0] != '/')
      return false;
  }
  return true;
}

// An exception raised while reading abi stays pending here; prepareSession's check before
// publishing stops on it.
std::string deriveAbi(JNIEnv *env, jstring abi, const std::string &setId) {
  std::string given;
  if (abi != nullptr && readJavaUtf8(env, abi, kAbiByteLimit, given) && isKnownAbi(given)) {
    return given;
  }
  // The order matters when setId holds several tags: "set-cp39-cp27" gives cp27.
  if (setId.find("cp27") != std::string::npos) return "cp27";
  if (setId.find("cp39") != std::string::npos) return "cp39";
  return "cp312";
}

}  // namespace

void prepareSession(JNIEnv *env, jobjectArray roots, jstring abi, jstring setId, jint configFlags,
                    jint platformBits, jstring features, jstring variant) {
  auto session = std::make_shared<Session>();

  if (roots == nullptr || env->GetArrayLength(roots) != static_cast<jsize>(kRootCount)) {
    throwUnlessPending(env, kIllegalArgument, kRootCountText);
    return;
  }
  if (!readRoots(env, roots, session->roots)) {
    throwUnlessPending(env, kIllegalArgument, kRootText);
    return;
  }
  if (!readJavaUtf8(env, setId, kSetIdByteLimit, session->setId) || session->setId.empty() ||
      !readJavaUtf8(env, features, kFeaturesByteLimit, session->features)) {
    throwUnlessPending(env, kIllegalArgument, kSettingsText);
    return;
  }
  session->abi = deriveAbi(env, abi, session->setId);
  // An unreadable variant does not fail the prepare; it counts as none.
  if (variant != nullptr && !readJavaUtf8(env, variant, kVariantByteLimit, session->variant)) {
    session->variant.clear();
  }
  // A read that failed on a Java exception (out of memory) must not be followed by a published
  // Session that Java would see as a failed prepare.
  if (env->ExceptionCheck()) return;
  session->configFlags = static_cast<uint32_t>(configFlags);
  session->platformBits = static_cast<uint32_t>(platformBits);

  if (!publishPreparedSession(session)) {
    throwUnlessPending(env, kIllegalState, kActiveSessionText);
    return;
  }
  __android_log_print(ANDROID_LOG_INFO, "OVRenPy",
                      "NativeRenPy.prepare complete: abi=%s set=%s game=%s engine=%s substrate=%s",
                      session->abi.c_str(), session->setId.c_str(), session->roots[kGameRoot].c_str(),
                      session->roots[kEngineRoot].c_str(), session->roots[kSubstrateRoot].c_str());
}

}  // namespace ov_bridge
