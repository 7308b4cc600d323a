/* The load-time resolver of a media library's forwarding stubs. */
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "forward_table.h"

/* Runs from the first entry of the library's initialiser array: after the dynamic loader has
 * mapped the needed target libraries, before any library importing from this one initialises.
 * Handles are neither kept nor closed: the targets stay loaded for the life of the process. */
__attribute__((constructor(101))) OV_MEDIA_HIDDEN void media_forwarders_resolve(void) {
  void *handles[OV_MEDIA_FORWARD_MAX_LIBRARIES] = {0};
  uint32_t count = media_forward_library_count;
  if (count > OV_MEDIA_FORWARD_MAX_LIBRARIES) count = OV_MEDIA_FORWARD_MAX_LIBRARIES;
  for (uint32_t i = 0; i < count; ++i) {
    /* The copy the loader mapped as a needed library; only a missing one is opened anew. */
    handles[i] = dlopen(media_forward_libraries[i], RTLD_NOW | RTLD_NOLOAD);
    if (handles[i] == NULL) handles[i] = dlopen(media_forward_libraries[i], RTLD_NOW);
  }
  for (uint32_t k = 0; k < media_forward_record_count; ++k) {
    const MediaForwardRecord *record = &media_forward_records[k];
    void *handle = record->library < count ? handles[record->library] : NULL;
    media_forward_slots[k] = handle ? (MediaForwardSlot)dlsym(handle, record->name) : NULL;
  }
}

static void write_all(const char *text) {
  size_t left = strlen(text);
  while (left > 0) {
    ssize_t n = write(STDERR_FILENO, text, left);
    if (n <= 0) return;
    text += n;
    left -= (size_t)n;
  }
}

/* Reached from a stub with the caller's arguments still in place; the call can never be carried
 * out, so it stops here rather than at address 0. Only async-signal-safe calls. */
void media_forwarders_unresolved(const MediaForwardRecord *record) {
  const char *library =
      record->library < media_forward_library_count ? media_forward_libraries[record->library] : "?";
  write_all("media forwarder: ");
  write_all(record->name);
  write_all(" was called but is not exported by ");
  write_all(library);
  write_all("\n");
  abort();
}
