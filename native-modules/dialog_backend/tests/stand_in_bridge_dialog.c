/* Stands in for the engine bridge's dialog entry point, ov_renpy_android_dialog of libengine_vn,
 * for tests of the dialog backend without a Java VM. It records each request and answers what the
 * test scripted: a reply text copied as the bridge copies it, or a bare result (a failure, or a
 * length the bridge would never answer) with the buffer holding the empty string. Built as a
 * library named libengine_vn.so so that the backend's RTLD_NOLOAD lookup finds it once loaded. */
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "stand_in_bridge_dialog.h"

#define EXPORT __attribute__((visibility("default")))

/* Written and read by the test's thread only; the entry point runs on the thread that calls the
 * dialog function. */
static char *last_request;
static size_t request_count;
static char *scripted_reply;
static int scripted_result;
static size_t last_capacity;

EXPORT void ov_stand_in_dialog_answer(const char *reply) {
  free(scripted_reply);
  scripted_reply = reply != NULL ? strdup(reply) : NULL;
  scripted_result = reply != NULL ? (int)strlen(reply) : -1;
}

EXPORT void ov_stand_in_dialog_result(int result) {
  free(scripted_reply);
  scripted_reply = NULL;
  scripted_result = result;
}

EXPORT const char *ov_stand_in_dialog_last_request(void) { return last_request; }

EXPORT size_t ov_stand_in_dialog_request_count(void) { return request_count; }

EXPORT size_t ov_stand_in_dialog_last_capacity(void) { return last_capacity; }

EXPORT int ov_renpy_android_dialog(const char *request, char *out, size_t capacity) {
  free(last_request);
  last_request = strdup(request);
  ++request_count;
  last_capacity = capacity;
  out[0] = '\0';
  if (scripted_reply == NULL) return scripted_result;
  size_t length = strlen(scripted_reply);
  if (length + 1 > capacity) return -1;
  memcpy(out, scripted_reply, length + 1);
  return (int)length;
}
