/* The artifact baseline and capture of a Python session: what traceback.txt and log.txt in the
 * log root looked like when a run began, so that only what the run wrote is quoted. Python-free,
 * shared by every CPython host. Threads: the host's owner thread; no state of its own. */
#ifndef OV_PYTHONHOST_PYTHON_SESSION_ARTIFACTS_H
#define OV_PYTHONHOST_PYTHON_SESSION_ARTIFACTS_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The session diagnostic the excerpts are appended to. */
#define PYTHON_SESSION_DIAGNOSTIC_CAPACITY 16384u

/* Appends to a NUL-terminated text of capacity bytes; true when the addition was cut. */
bool session_text_append(char *text, size_t capacity, const char *format, ...) __attribute__((format(printf, 3, 4)));

typedef struct ArtifactState {
  bool existed;
  bool regular;
  dev_t device;
  ino_t inode;
  off_t size;
  struct timespec modified;
  struct timespec changed;
} ArtifactState;

typedef struct ArtifactBaseline {
  int directory;    /* the log root, or -1 */
  int error_number; /* why directory is -1 */
  ArtifactState traceback;
  ArtifactState log;
} ArtifactBaseline;

void take_artifact_baseline(const char *log_root, ArtifactBaseline *baseline);
/* Appends the excerpts to text (PYTHON_SESSION_DIAGNOSTIC_CAPACITY bytes); the artifact flags. */
uint32_t capture_artifacts(const ArtifactBaseline *baseline, char *text);
void close_artifact_baseline(ArtifactBaseline *baseline);
/* Escapes bytes onto the end of text; true when cut. */
bool append_escaped_excerpt(char *text, size_t capacity, const unsigned char *bytes, size_t count);

#ifdef __cplusplus
}
#endif

#endif
