/* The native half of SdlMainThread, standing in for SDL's Android activity's nativeRunMain: opens
 * a library, finds its main function and calls it on the calling (Java) thread. */
#define _POSIX_C_SOURCE 200809L /* strdup, F_DUPFD_CLOEXEC */

#include <dlfcn.h>
#include <jni.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef int (*MainFunction)(int argc, char *argv[]);

/* Taken by the SDL thread as it ends and by the joiner once Thread.join returned: Java's join
 * orders the two already, and the mutex shows that order to native tools (ThreadSanitizer). */
static pthread_mutex_t ended_handoff = PTHREAD_MUTEX_INITIALIZER;

/* A copy of a Java string in modified UTF-8 (what SDL passes too), or NULL. Free with free(). */
static char *copyJavaString(JNIEnv *env, jstring text) {
  if (text == NULL) {
    return NULL;
  }
  const char *chars = (*env)->GetStringUTFChars(env, text, NULL);
  if (chars == NULL) {
    return NULL;
  }
  char *copy = strdup(chars);
  (*env)->ReleaseStringUTFChars(env, text, chars);
  return copy;
}

static void freeArgv(char **argv, int argc) {
  for (int i = 0; i < argc; ++i) {
    free(argv[i]);
  }
  free(argv);
}

/* argv[0] "app_process" as in SDL, then the arguments (a null element becomes ""), then NULL. */
static char **buildArgv(JNIEnv *env, jobjectArray arguments, int *argcOut) {
  jsize count = arguments == NULL ? 0 : (*env)->GetArrayLength(env, arguments);
  char **argv = calloc((size_t)count + 2, sizeof(char *));
  if (argv == NULL) {
    return NULL;
  }
  int argc = 0;
  argv[argc++] = strdup("app_process");
  for (jsize i = 0; i < count; ++i) {
    jstring element = (jstring)(*env)->GetObjectArrayElement(env, arguments, i);
    char *copy = element == NULL ? strdup("") : copyJavaString(env, element);
    (*env)->DeleteLocalRef(env, element);
    argv[argc++] = copy;
  }
  for (int i = 0; i < argc; ++i) {
    if (argv[i] == NULL) {
      freeArgv(argv, argc);
      return NULL;
    }
  }
  *argcOut = argc;
  return argv;
}

static int runMain(JNIEnv *env, const char *library, const char *function, jobjectArray arguments) {
  void *handle = dlopen(library, RTLD_NOW | RTLD_GLOBAL);
  if (handle == NULL) {
    fprintf(stderr, "SdlMainThread: cannot open %s: %s\n", library, dlerror());
    return -1;
  }
  int status = -1;
  MainFunction entry = (MainFunction)dlsym(handle, function);
  int argc = 0;
  char **argv = entry == NULL ? NULL : buildArgv(env, arguments, &argc);
  if (entry == NULL) {
    fprintf(stderr, "SdlMainThread: %s has no function %s\n", library, function);
  } else if (argv == NULL) {
    fprintf(stderr, "SdlMainThread: cannot copy the arguments\n");
  } else {
    status = entry(argc, argv);
    freeArgv(argv, argc);
  }
  /* Only our own reference goes; a library that Java also loaded stays. */
  dlclose(handle);
  return status;
}

JNIEXPORT jint JNICALL Java_com_nurv_orvale_platform_SdlMainThread_nativeRunMain(
    JNIEnv *env, jclass cls, jstring libraryPath, jstring functionName, jobjectArray arguments) {
  (void)cls;
  char *library = copyJavaString(env, libraryPath);
  char *function = copyJavaString(env, functionName);
  int status = -1;
  if (library == NULL || function == NULL) {
    fprintf(stderr, "SdlMainThread: library path and function name are required\n");
  } else {
    status = runMain(env, library, function, arguments);
  }
  free(function);
  free(library);
  pthread_mutex_lock(&ended_handoff);
  pthread_mutex_unlock(&ended_handoff);
  return status;
}

JNIEXPORT void JNICALL Java_com_nurv_orvale_platform_SdlMainThread_nativeJoined(JNIEnv *env, jclass cls) {
  (void)env;
  (void)cls;
  pthread_mutex_lock(&ended_handoff);
  pthread_mutex_unlock(&ended_handoff);
}
