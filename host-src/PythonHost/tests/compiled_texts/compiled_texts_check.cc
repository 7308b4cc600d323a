/*
 * Checks the build's table of marshalled host texts in both directions: usable entries must load
 * as the code the running interpreter compiles itself, and entries spoiled in one respect must
 * yield null. Both checks go through python_text_code_from_table, whose non-null result is a
 * reference the caller has to drop. Where an entry is looked up directly, the source is compared
 * as a pointer, so callers pass the same embedded string the table refers to and not a copy of it.
 */
#include "compiled_texts_check.h"

#include <Python.h>
#include <gtest/gtest.h>
#include <marshal.h>

#include <cstring>

#include "python_text_code.h"

namespace ov_test {
namespace {

// A missing object and a non-str object each become a marker string, so a wrong value shows up as
// a readable mismatch instead of a crash.
std::string text_of(PyObject *object) {
  if (object == nullptr) return "<null>";
#if PY_MAJOR_VERSION >= 3
  const char *text = PyUnicode_Check(object) ? PyUnicode_AsUTF8(object) : nullptr;
#else
  const char *text = PyString_Check(object) ? PyString_AsString(object) : nullptr;
#endif
  return text != nullptr ? text : "<not text>";
}

std::string file_name_of(PyObject *code) {
  PyObject *name = PyObject_GetAttrString(code, "co_filename");
  std::string text = text_of(name);
  Py_XDECREF(name);
  return text;
}

}  // namespace

void ExpectBuiltTextsMatchTheirSources(const std::vector<HostText> &texts) {
  // With distinct texts given, equal counts plus a hit for each text in the loop mean the table
  // holds nothing else.
  ASSERT_EQ(ov_compiled_text_count, texts.size());
  EXPECT_EQ(ov_compiled_texts_magic, PyImport_GetMagicNumber());
  for (const HostText &text : texts) {
    SCOPED_TRACE(text.second);
    PyObject *built = python_text_code_from_table(ov_compiled_texts, ov_compiled_text_count, ov_compiled_texts_magic,
                                                  text.first, text.second);
    ASSERT_NE(built, nullptr) << "the build has no usable code for this text under this name";
    PyObject *compiled = Py_CompileString(text.first, text.second, Py_file_input);
    ASSERT_NE(compiled, nullptr);
    // The comparison answers -1 on error, so only an exact 1 passes. Equality of code objects
    // ignores co_filename, which is why the name is compared separately.
    EXPECT_EQ(PyObject_RichCompareBool(built, compiled, Py_EQ), 1);
    EXPECT_EQ(file_name_of(built), text.second);
    Py_DECREF(compiled);
    Py_DECREF(built);
  }
  EXPECT_FALSE(PyErr_Occurred());
}

void ExpectUnusableTablesFallBack(const HostText &text) {
  PyObject *number = PyLong_FromLong(7);
  // Valid marshal data that loads as an int. The object is kept until the end because not_code
  // points into its buffer.
  PyObject *marshalled = PyMarshal_WriteObjectToString(number, Py_MARSHAL_VERSION);
  ASSERT_NE(marshalled, nullptr);
#if PY_MAJOR_VERSION >= 3
  const unsigned char *not_code = reinterpret_cast<const unsigned char *>(PyBytes_AsString(marshalled));
  size_t not_code_size = static_cast<size_t>(PyBytes_Size(marshalled));
#else
  const unsigned char *not_code = reinterpret_cast<const unsigned char *>(PyString_AsString(marshalled));
  size_t not_code_size = static_cast<size_t>(PyString_Size(marshalled));
#endif
  const OvCompiledText *built = nullptr;
  for (size_t i = 0; i < ov_compiled_text_count; ++i)
    if (ov_compiled_texts[i].source == text.first) built = &ov_compiled_texts[i];
  ASSERT_NE(built, nullptr);
  static const unsigned char kTruncated[] = {0xe3, 0x00, 0x00};
  struct Row {
    const char *name;
    long magic;
    OvCompiledText entry;
  } rows[] = {
      {"another interpreter's magic number", ov_compiled_texts_magic + 1, *built},
      {"truncated marshal data", ov_compiled_texts_magic, {text.first, text.second, kTruncated, sizeof kTruncated}},
      {"marshal data of an int", ov_compiled_texts_magic, {text.first, text.second, not_code, not_code_size}},
      {"another file name", ov_compiled_texts_magic, {text.first, "<elsewhere>", built->code, built->code_size}},
  };
  // Each row spoils one property and keeps the rest usable, so a null result belongs to that
  // property alone.
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(python_text_code_from_table(&row.entry, 1, row.magic, text.first, text.second), nullptr);
    EXPECT_FALSE(PyErr_Occurred());
    PyErr_Clear();
  }
  PyObject *usable = python_text_code_from_table(built, 1, ov_compiled_texts_magic, text.first, text.second);
  EXPECT_NE(usable, nullptr) << "the unchanged entry is usable";
  Py_XDECREF(usable);
  Py_DECREF(marshalled);
  Py_DECREF(number);
}

}  // namespace ov_test
