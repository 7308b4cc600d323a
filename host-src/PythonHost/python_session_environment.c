/*
 * Gives a session its own environment variables and puts the old ones back afterwards.
 * take_environment_snapshot copies the native environment into the process record,
 * install_session_environment sets the session's variables over it, and restore_environment
 * replays the copy and drops it. The snapshot must exist before installing, since a failed install
 * rolls back from it. Native changes do not reach Python's os.environ, which is filled when os is
 * first imported, so synchronize_os_environ carries them over.
 */
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "python_session_internal.h"

extern char **environ;

/* The %04d reaches the variable as written, because joined copies bytes and does no formatting. */
#define SCREENSHOT_SUFFIX "/screenshots/screenshot%04d.png"
#define CERTIFICATE_SUFFIX "/certifi/cacert.pem"

static size_t environment_count(void) {
  size_t count = 0;
  while (environ != NULL && environ[count] != NULL) ++count;
  return count;
}

static void free_strings(char **strings, size_t count) {
  for (size_t i = 0; i < count; ++i) free(strings[i]);
  free(strings);
}

bool take_environment_snapshot(char *text, size_t size) {
  PythonHostProcess *process = python_host_process();
  /* A second snapshot would copy the session's own variables and lose the original ones. */
  if (process->environment_snapshot_active) {
    python_host_format(text, size, "native environment snapshot is already active");
    return false;
  }
  size_t count = environment_count();
  /* The extra element keeps the request above zero bytes when the environment is empty, so null
     can only mean failure. */
  char **copy = calloc(count + 1, sizeof *copy);
  if (copy == NULL) {
    python_host_format(text, size, "could not allocate native environment snapshot");
    return false;
  }
  for (size_t i = 0; i < count; ++i) {
    copy[i] = strdup(environ[i]);
    if (copy[i] == NULL) {
      /* Entry i is the one that failed, so just those before it are freed. */
      free_strings(copy, i);
      python_host_format(text, size, "could not copy native environment snapshot");
      return false;
    }
  }
  process->environment_snapshot = copy;
  process->environment_snapshot_count = count;
  process->environment_snapshot_active = true;
  return true;
}

void drop_environment_snapshot(void) {
  PythonHostProcess *process = python_host_process();
  free_strings(process->environment_snapshot, process->environment_snapshot_count);
  process->environment_snapshot = NULL;
  process->environment_snapshot_count = 0;
  process->environment_snapshot_active = false;
}

/* Length of the name of a NAME=value entry, or 0 when it has none. */
static size_t name_length(const char *entry) {
  const char *equals = strchr(entry, '=');
  return equals != NULL && equals != entry ? (size_t)(equals - entry) : 0;
}

static bool snapshot_has_name(const char *name, size_t length) {
  PythonHostProcess *process = python_host_process();
  for (size_t i = 0; i < process->environment_snapshot_count; ++i) {
    const char *entry = process->environment_snapshot[i];
    /* The '=' test rejects longer names: PATH matches the first four characters of PATHEXT=x, but
       the next one is E. */
    if (strncmp(entry, name, length) == 0 && entry[length] == '=') return true;
  }
  return false;
}

/* The names of the current environment, or null with text set. */
static char **current_names(size_t *count, char *text, size_t size) {
  size_t total = environment_count();
  char **names = calloc(total + 1, sizeof *names);
  if (names == NULL) {
    python_host_format(text, size, "could not allocate native environment key list");
    return NULL;
  }
  for (size_t i = 0; i < total; ++i) {
    size_t length = name_length(environ[i]);
    if (length == 0) {
      free_strings(names, i);
      python_host_format(text, size, "native environment contains an invalid entry");
      return NULL;
    }
    names[i] = strndup(environ[i], length);
    if (names[i] == NULL) {
      free_strings(names, i);
      python_host_format(text, size, "could not allocate native environment key list");
      return NULL;
    }
  }
  *count = total;
  return names;
}

static bool set_entry(const char *entry) {
  size_t length = name_length(entry);
  char *name = length > 0 ? strndup(entry, length) : NULL;
  bool ok = name != NULL && setenv(name, entry + length + 1, 1) == 0;
  free(name);
  return ok;
}

/* Unsets the names the snapshot lacks, then sets its entries again, stopping at the first failure.
   A snapshot must be active on entry, because without one no name would be known and the whole
   environment would be unset. It stays active afterwards, so the caller decides when to drop it. */
bool replace_environment(char *text, size_t size) {
  PythonHostProcess *process = python_host_process();
  size_t count = 0;
  /* The names are copied first because unsetenv changes environ, which would upset a walk over it. */
  char **names = current_names(&count, text, size);
  if (names == NULL) return false;
  bool ok = true;
  for (size_t i = 0; i < count && ok; ++i)
    if (!snapshot_has_name(names[i], strlen(names[i]))) ok = unsetenv(names[i]) == 0;
  free_strings(names, count);
  for (size_t i = 0; i < process->environment_snapshot_count && ok; ++i)
    ok = set_entry(process->environment_snapshot[i]);
  if (!ok) python_host_format(text, size, "could not replace native process environment");
  return ok;
}

/* The process environment as a dict of str, first entry of a name winning as in getenv. */
static PyObject *environment_dict(char *text, size_t size) {
  PyObject *fresh = PyDict_New();
  for (size_t i = 0; fresh != NULL && environ != NULL && environ[i] != NULL; ++i) {
    const char *entry = environ[i];
    size_t length = name_length(entry);
    if (length == 0) {
      Py_DECREF(fresh);
      python_host_format(text, size, "native environment contains an invalid entry");
      return NULL;
    }
    PyObject *name = PyUnicode_DecodeFSDefaultAndSize(entry, (Py_ssize_t)length);
    PyObject *value = name != NULL ? PyUnicode_DecodeFSDefault(entry + length + 1) : NULL;
    /* The returned value is only lent, so kept is not released. With A=1 before A=2, the second
       call finds A and leaves 1. */
    PyObject *kept = value != NULL ? PyDict_SetDefault(fresh, name, value) : NULL;
    Py_XDECREF(name);
    Py_XDECREF(value);
    /* A null fresh ends the loop, and the pending exception is turned into text below. */
    if (kept == NULL) Py_CLEAR(fresh);
  }
  if (fresh == NULL) format_python_error(text, size);
  return fresh;
}

/* Deletes the mapping's names that fresh lacks and sets those whose value differs. Clearing and
 * refilling instead would unset every variable for a moment while other threads may read them. */
static bool apply_differences(PyObject *mapping, PyObject *fresh) {
  /* This list is separate from the mapping, so names can be deleted while it is walked. */
  PyObject *names = PyMapping_Keys(mapping);
  if (names == NULL) return false;
  bool ok = true;
  for (Py_ssize_t i = 0; ok && i < PyList_GET_SIZE(names); ++i) {
    PyObject *name = PyList_GET_ITEM(names, i);
    int present = PyDict_Contains(fresh, name);
    ok = present > 0 || (present == 0 && PyObject_DelItem(mapping, name) == 0);
  }
  Py_DECREF(names);
  Py_ssize_t position = 0;
  PyObject *name = NULL, *value = NULL;
  while (ok && PyDict_Next(fresh, &position, &name, &value)) {
    PyObject *current = PyObject_GetItem(mapping, name);
    if (current == NULL) {
      /* A KeyError just means the name has to be added; another exception stays pending for the
         caller to format. */
      if (!PyErr_ExceptionMatches(PyExc_KeyError)) return false;
      PyErr_Clear();
    }
    int same = current != NULL ? PyObject_RichCompareBool(current, value, Py_EQ) : 0;
    Py_XDECREF(current);
    /* Setting an item of os.environ also calls putenv, so skipping an equal value leaves the
       native variable untouched. */
    ok = ok && same >= 0 && (same == 1 || PyObject_SetItem(mapping, name, value) == 0);
  }
  return ok;
}

bool synchronize_os_environ(char *text, size_t size) {
  PyObject *os = PyImport_ImportModule("os");
  PyObject *mapping = os != NULL ? PyObject_GetAttrString(os, "environ") : NULL;
  Py_XDECREF(os);
  if (mapping == NULL) {
    format_python_error(text, size);
    return false;
  }
  PyObject *fresh = environment_dict(text, size);
  bool ok = fresh != NULL;
  /* environment_dict has already written its own failure to text; here the text comes from the
     pending exception. */
  if (ok && !apply_differences(mapping, fresh)) {
    format_python_error(text, size);
    ok = false;
  }
  Py_XDECREF(fresh);
  Py_DECREF(mapping);
  return ok;
}

bool restore_environment(char *text, size_t size) {
  if (!python_host_process()->environment_snapshot_active) {
    python_host_format(text, size, "native environment snapshot is missing");
    return false;
  }
  bool ok = replace_environment(text, size);
  /* Dropped even when the replacement failed, so that a later session can take a new snapshot. */
  drop_environment_snapshot();
  return ok && synchronize_os_environ(text, size);
}

static char *joined(const char *head, const char *tail) {
  size_t head_length = strlen(head), tail_length = strlen(tail);
  char *text = malloc(head_length + tail_length + 1);
  if (text == NULL) return NULL;
  memcpy(text, head, head_length);
  memcpy(text + head_length, tail, tail_length + 1);
  return text;
}

static bool regular_file(const char *path) {
  struct stat info;
  /* stat follows links, so a link to a regular file is accepted. */
  return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

typedef struct SessionVariable {
  const char *name;
  const char *value;
} SessionVariable;

static bool set_variables(const SessionVariable *variables, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (setenv(variables[i].name, variables[i].value, 1) != 0) return false;
  return true;
}

/* Rolls back whatever was set so far and reports message, not the rollback's own text. Returning
   false lets it stand after || in the caller. */
static bool fail_installing(const char *message, char *text, size_t size) {
  char ignored[PYTHON_SESSION_PART_TEXT_CAPACITY];
  replace_environment(ignored, sizeof ignored);
  python_host_format(text, size, "%s", message);
  return false;
}

/* The log root and the standard library directory must be set, because joined measures both with
   strlen. */
bool install_session_environment(const OVRenPyPythonHost *host, char *text, size_t size) {
  PythonHostProcess *process = python_host_process();
  const char *log_root = process->layout[LAYOUT_LOG_ROOT];
  const char *temporary = process->layout[LAYOUT_TEMPORARY_ROOT];
  const char *container = process->layout[LAYOUT_WRITABLE_CONTAINER_ROOT];
  char *screenshots = joined(log_root, SCREENSHOT_SUFFIX);
  if (screenshots == NULL) {
    python_host_format(text, size, "could not allocate screenshot path");
    return false;
  }
  char *certificates = joined(process->layout[LAYOUT_STDLIB_DIR], CERTIFICATE_SUFFIX);
  /* Both paths are prepared before the first setenv, so a failure up to here leaves the
     environment as it was. */
  if (certificates == NULL || !regular_file(certificates)) {
    free(screenshots);
    free(certificates);
    python_host_format(text, size, "bundled TLS certificate store is unavailable");
    return false;
  }
  const SessionVariable session[] = {
      {"RENPY_PLATFORM", process->platform_tag},
      {"RENPY_VARIANT", host->variant},
      {"RENPY_NO_REDIRECT_STDIO", "1"},
      {"RENPY_LOG_BASE", log_root},
      {"RENPY_SCREENSHOT_PATTERN", screenshots},
      {"TMPDIR", temporary},
      {"TMP", temporary},
      {"TEMP", temporary},
      {"HOME", container},
      {"USERPROFILE", container},
      {"HOMEPATH", container},
      {"HOMEDRIVE", ""},
      {"APPDATA", container},
      {"LOCALAPPDATA", container},
  };
  const SessionVariable tls = {"SSL_CERT_FILE", certificates};
  /* The right-hand side runs just on failure and yields false, so ok becomes false and the TLS
     step is skipped. */
  bool ok = set_variables(session, sizeof session / sizeof session[0]) ||
            fail_installing("could not install native session environment", text, size);
  ok = ok && (set_variables(&tls, 1) || fail_installing("could not install TLS certificate environment", text, size));
  /* setenv keeps its own copies, so both paths can be freed whether or not the variables were set. */
  free(screenshots);
  free(certificates);
  return ok;
}
