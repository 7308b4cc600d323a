#include "python_host_state.h"

/* Owner thread only, under the interpreter lock. A text is known by its address: the host's texts
 * are embedded constants or sources it keeps for the life of the process. */
#define CODE_CACHE_CAPACITY 8

static struct {
  const char *source;
  PyObject *code;
} cache[CODE_CACHE_CAPACITY];

PyObject *python_host_compiled(const char *source, const char *file_name) {
  for (size_t i = 0; i < CODE_CACHE_CAPACITY && cache[i].source != NULL; ++i) {
    if (cache[i].source == source) {
      Py_INCREF(cache[i].code);
      return cache[i].code;
    }
  }
  PyObject *code = Py_CompileString(source, file_name, Py_file_input);
  if (code == NULL) return NULL;
  for (size_t i = 0; i < CODE_CACHE_CAPACITY; ++i) {
    if (cache[i].source == NULL) {
      cache[i].source = source;
      cache[i].code = code;
      Py_INCREF(code);
      break;
    }
  }
  return code;
}
