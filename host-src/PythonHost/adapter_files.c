/*
 * Loads six Python files from an absolute directory and builds three heap-allocated source strings
 * from them, adding the embedded loader text to the control source. Reading stops at the first
 * file that fails, and its message stays in the caller's buffer. The single-file buffers are
 * temporary and are released on success and failure alike. The joined strings belong to the
 * caller, who returns them through free_adapter_sources.
 */
#include "adapter_files.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "bootstrap_texts.h"
#include "bounded_format.h"

#define ADAPTER_PATH_CAPACITY 4096u
#define ADAPTER_MAX_BYTES 16777216L

/* These values index both names and files in read_adapter_sources, so the order here must match
   the order of the names there, with ADAPTER_COUNT last. */
enum { GAME_PATCHES, PROGRESS, TRANSLATION, TRANSLATION_RENDERING, LIFECYCLE, ANDROID_COMPAT, ADAPTER_COUNT };

/* One adapter file as a NUL-terminated string: a regular file of 1 byte to 16 MiB without NUL. */
static char *read_adapter(const char *root, const char *name, char *text, size_t size) {
  char path[ADAPTER_PATH_CAPACITY];
  /* A true result means the path did not fit; it is refused rather than opened in shortened form. */
  if (python_host_format(path, sizeof path, "%s/%s", root, name)) {
    python_host_format(text, size, "Ren'Py adapter path is too long: %s/%s", root, name);
    return NULL;
  }
  FILE *file = fopen(path, "rb");
  if (file == NULL) {
    python_host_format(text, size, "Ren'Py adapter resource %s is missing from the app bundle: %s", path,
                       strerror(errno));
    return NULL;
  }
  struct stat info;
  char *content = NULL;
  /* The open file is examined, not the path, so the checks apply to what is read next. Some
     systems let fopen open a directory, which S_ISREG rejects, and the size limit keeps the
     allocation below bounded. */
  if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 1 ||
      info.st_size > ADAPTER_MAX_BYTES) {
    python_host_format(text, size, "Ren'Py adapter resource %s is not a plain non-empty file", path);
  } else if ((content = malloc((size_t)info.st_size + 1)) == NULL ||
             fread(content, 1, (size_t)info.st_size, file) != (size_t)info.st_size) {
    python_host_format(text, size, "Ren'Py adapter resource %s could not be read", path);
    /* Also reached when malloc itself failed; free accepts the null pointer. */
    free(content);
    content = NULL;
  } else if (memchr(content, '\0', (size_t)info.st_size) != NULL) {
    /* A NUL would end the C string early, and the strlen in join_sources would silently drop the
       rest of the file. */
    python_host_format(text, size, "Ren'Py adapter resource %s contains a NUL byte", path);
    free(content);
    content = NULL;
  } else {
    content[info.st_size] = '\0';
  }
  fclose(file);
  return content;
}

/* The parts joined with one newline between each two, or null. */
static char *join_sources(const char *const *parts, size_t count) {
  /* Starts at 1 for the terminator and adds one byte per part for a newline. "ab" and "c" give 1 +
     3 + 2 = 6 where 5 are used, as the last part needs no newline. */
  size_t total = 1;
  for (size_t i = 0; i < count; ++i) total += strlen(parts[i]) + 1;
  char *joined = malloc(total);
  if (joined == NULL) return NULL;
  char *end = joined;
  for (size_t i = 0; i < count; ++i) {
    /* The separator keeps the first line of a part from running into a previous part that lacks a
       final newline. */
    if (i > 0) *end++ = '\n';
    size_t length = strlen(parts[i]);
    memcpy(end, parts[i], length);
    end += length;
  }
  *end = '\0';
  return joined;
}

bool read_adapter_sources(const char *adapter_root, const char *lifecycle_name, AdapterSources *out, char *text,
                          size_t size) {
  if (adapter_root == NULL || adapter_root[0] != '/') {
    python_host_format(text, size, "Ren'Py adapter resource root is unavailable (RenPyAdapters is missing from the app bundle)");
    return false;
  }
  const char *const names[ADAPTER_COUNT] = {
      "OVRenPyGamePatches.py", "OVRenPyProgress.py", "OVRenPyTranslation.py", "OVRenPyTranslationRendering.py",
      lifecycle_name,          "OVRenPyAndroidCompat.py",
  };
  char *files[ADAPTER_COUNT] = {0};
  bool ok = true;
  /* Up to this loop's end out is untouched, so after a read failure the caller must not free an
     AdapterSources it never initialised. */
  for (size_t i = 0; i < ADAPTER_COUNT && ok; ++i) {
    files[i] = read_adapter(adapter_root, names[i], text, size);
    ok = files[i] != NULL;
  }
  if (ok) {
    const char *control[] = {files[GAME_PATCHES], ov_optional_loader_script, files[LIFECYCLE]};
    const char *optional[] = {files[PROGRESS], files[TRANSLATION], files[TRANSLATION_RENDERING]};
    const char *compat[] = {files[ANDROID_COMPAT]};
    out->control = join_sources(control, 3);
    out->optional = join_sources(optional, 3);
    /* Joining a single part makes a copy, so compat stays valid after the loop below frees all
       file buffers. */
    out->compat = join_sources(compat, 1);
    ok = out->control != NULL && out->optional != NULL && out->compat != NULL;
    if (!ok) {
      /* Some of the three may have been allocated and others not; this frees what exists and
         leaves all three null. */
      free_adapter_sources(out);
      python_host_format(text, size, "could not allocate Ren'Py adapter sources");
    }
  }
  for (size_t i = 0; i < ADAPTER_COUNT; ++i) free(files[i]);
  return ok;
}

/* Frees the strings but not the struct, and nulls the pointers so that a second call does nothing. */
void free_adapter_sources(AdapterSources *sources) {
  free(sources->control);
  free(sources->optional);
  free(sources->compat);
  sources->control = sources->optional = sources->compat = NULL;
}
