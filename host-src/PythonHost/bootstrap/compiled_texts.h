/* The code objects of the host's embedded Python texts, compiled at build time by the interpreter
 * a substrate is built against (compile_texts.py); one table per substrate's interpreter. */
#ifndef OV_PYTHONHOST_COMPILED_TEXTS_H
#define OV_PYTHONHOST_COMPILED_TEXTS_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  const char *source;        /* the embedded text the code was compiled from */
  const char *file_name;     /* the file name the code carries */
  const unsigned char *code; /* marshal data of the code object */
  size_t code_size;
} OvCompiledText;

/* The compiling interpreter's bytecode magic number, as PyImport_GetMagicNumber answers it. */
extern const long ov_compiled_texts_magic;
extern const OvCompiledText ov_compiled_texts[];
extern const size_t ov_compiled_text_count;

#ifdef __cplusplus
}
#endif

#endif
