/* The system calls behind the ParcelFileDescriptor stand-in: a close-on-exec duplicate and a
 * close, each failing with an IOException that names the errno text. */
#define _POSIX_C_SOURCE 200809L /* strdup, F_DUPFD_CLOEXEC */

#include <errno.h>
#include <fcntl.h>
#include <jni.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static void throwIOException(JNIEnv *env, const char *what, int fd, int error) {
  char message[160];
  snprintf(message, sizeof message, "%s(%d): %s", what, fd, strerror(error));
  jclass type = (*env)->FindClass(env, "java/io/IOException");
  if (type != NULL) {
    (*env)->ThrowNew(env, type, message);
    (*env)->DeleteLocalRef(env, type);
  }
}

JNIEXPORT jint JNICALL Java_android_os_ParcelFileDescriptor_nativeDup(JNIEnv *env, jclass cls, jint fd) {
  (void)cls;
  int duplicate = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (duplicate < 0) {
    throwIOException(env, "dup", fd, errno);
  }
  return duplicate;
}

JNIEXPORT void JNICALL Java_android_os_ParcelFileDescriptor_nativeClose(JNIEnv *env, jclass cls, jint fd) {
  (void)cls;
  if (close(fd) != 0) {
    throwIOException(env, "close", fd, errno);
  }
}
