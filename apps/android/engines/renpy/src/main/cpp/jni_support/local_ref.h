// Holds one JNI local reference and deletes it on every path out of the scope.
#ifndef OV_BRIDGE_JNI_LOCAL_REF_H
#define OV_BRIDGE_JNI_LOCAL_REF_H

#include <jni.h>

namespace ov_bridge {

class LocalRef {
 public:
  LocalRef(JNIEnv *env, jobject ref) : env_(env), ref_(ref) {}
  ~LocalRef() {
    if (ref_ != nullptr) env_->DeleteLocalRef(ref_);
  }
  LocalRef(const LocalRef &) = delete;
  LocalRef &operator=(const LocalRef &) = delete;
  jobject get() const { return ref_; }

 private:
  JNIEnv *env_;
  jobject ref_;
};

}  // namespace ov_bridge

#endif
