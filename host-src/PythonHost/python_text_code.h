/* The code of the host's own Python texts, shared by the Python 3 and Python 2.7 hosts.
 *
 * Threads: owner thread only, under the interpreter lock; the kept code objects live for the
 * process. */
#ifndef OV_PYTHONHOST_PYTHON_TEXT_CODE_H
#define OV_PYTHONHOST_PYTHON_TEXT_CODE_H

#include <Python.h>
#include <stdbool.h>
#include <stddef.h>

#include "compiled_texts.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The code of one of the host's texts (the bootstrap, the control source, the launch scripts),
 * made on first use and kept for the life of the process: the build's code object when the build
 * compiled that text under that file name with this interpreter's bytecode, else compiled from the
 * source. A new reference, or null with the Python error set. source must stay valid for the
 * process; a text is known by its address. */
PyObject *python_host_compiled(const char *source, const char *file_name);

/* The code of source from a build's table, or null without an error when the table's interpreter
 * had another magic number or the table has no usable code for source under file_name. */
PyObject *python_text_code_from_table(const OvCompiledText *table, size_t count, long magic, const char *source,
                                      const char *file_name);

/* Whether code of source is kept and came from the build's table (false: not run yet, or compiled
 * from the source at run time). */
bool python_host_compiled_by_build(const char *source);

#ifdef __cplusplus
}
#endif

#endif
