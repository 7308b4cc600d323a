/*
 * Supplies the code object for a source text from a small cache, else from the table of marshalled
 * code, else by compiling it. Sources are recognised by address, not content, so a text must stay
 * in place and unchanged once it has been used here.
 */
#include "python_text_code.h"

#include <marshal.h>
#include <string.h>

/* Owner thread only, under the interpreter lock. */
#define CODE_CACHE_CAPACITY 8

/* Filled from the front and never emptied, so the first null source marks the end of the used
   entries. */
static struct {
  const char *source;
  PyObject *code;
  bool by_build;
} cache[CODE_CACHE_CAPACITY];

PyObject *python_text_code_from_table(const OvCompiledText *table, size_t count, long magic, const char *source,
                                      const char *file_name) {
  long running = PyImport_GetMagicNumber();
  if (running == -1 && PyErr_Occurred()) PyErr_Clear();
  /* Marshalled code fits only the bytecode version it was made for; another interpreter falls back
     to compiling. */
  if (running != magic) return NULL;
  for (size_t i = 0; i < count; ++i) {
    if (table[i].source != source || strcmp(table[i].file_name, file_name) != 0) continue;
    PyObject *code = PyMarshal_ReadObjectFromString((char *)table[i].code, (Py_ssize_t)table[i].code_size);
    if (code != NULL && PyCode_Check(code)) return code;
    Py_XDECREF(code);
    /* An unreadable table entry counts as a miss, so its exception must not reach the caller. */
    PyErr_Clear();
    return NULL;
  }
  return NULL;
}

/* Once all eight entries are used, a further source is simply not kept: it is looked up or
   compiled again on each request, and python_host_compiled_by_build answers false for it. */
static void keep(const char *source, PyObject *code, bool by_build) {
  for (size_t i = 0; i < CODE_CACHE_CAPACITY; ++i) {
    if (cache[i].source == NULL) {
      cache[i].source = source;
      cache[i].code = code;
      cache[i].by_build = by_build;
      /* The cache holds a reference of its own; the caller's stays with the caller. */
      Py_INCREF(code);
      return;
    }
  }
}

PyObject *python_host_compiled(const char *source, const char *file_name) {
  for (size_t i = 0; i < CODE_CACHE_CAPACITY && cache[i].source != NULL; ++i) {
    if (cache[i].source == source) {
      Py_INCREF(cache[i].code);
      return cache[i].code;
    }
  }
  PyObject *code =
      python_text_code_from_table(ov_compiled_texts, ov_compiled_text_count, ov_compiled_texts_magic, source, file_name);
  bool by_build = code != NULL;
  if (!by_build) code = Py_CompileString(source, file_name, Py_file_input);
  if (code == NULL) return NULL;
  keep(source, code, by_build);
  return code;
}

bool python_host_compiled_by_build(const char *source) {
  for (size_t i = 0; i < CODE_CACHE_CAPACITY && cache[i].source != NULL; ++i) {
    if (cache[i].source == source) return cache[i].by_build;
  }
  return false;
}
