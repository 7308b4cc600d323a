/* Path rules over canonical layout directories, shared by the Python 3 and Python 2 hosts (each
 * compiles this file into its own substrate). Python-free. Threads: any; no state. */
#ifndef OV_PYTHONHOST_LAYOUT_PATHS_H
#define OV_PYTHONHOST_LAYOUT_PATHS_H

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

/* X lies within D: X begins with D and continues with "/" or ends. Both canonical; false for null. */
bool path_lies_within(const char *path, const char *directory);
/* Canonical equality with a kept entry; a null path equals only a null entry. */
bool layout_path_matches(const char *path, const char *entry);

#ifdef __cplusplus
}
#endif

#endif
