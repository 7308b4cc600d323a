/* The application's Python adapter files (RenPyAdapters in the bundle): the six files read once
 * and joined into the three sources a CPython host runs. Python-free, shared by every host.
 * Threads: any; no state. */
#ifndef OV_PYTHONHOST_ADAPTER_FILES_H
#define OV_PYTHONHOST_ADAPTER_FILES_H

#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct AdapterSources {
  char *control;  /* game patches, the optional-integrations loader, the lifecycle file */
  char *optional; /* progress, translation, translation rendering */
  char *compat;   /* the Android compatibility file as read */
} AdapterSources;

/* Reads the files from adapter_root (which must begin with "/"), the lifecycle file under
 * lifecycle_name; false with the first failure's message in text, nothing allocated. */
bool read_adapter_sources(const char *adapter_root, const char *lifecycle_name, AdapterSources *out, char *text,
                          size_t size);
void free_adapter_sources(AdapterSources *sources);

#ifdef __cplusplus
}
#endif

#endif
