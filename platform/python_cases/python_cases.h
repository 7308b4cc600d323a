// Runs test cases written in Python inside a real embedded CPython (pyenv's build, isolated, its
// own standard library): one interpreter per test process, as every case is its own process.
#ifndef OV_PYTHON_CASES_H
#define OV_PYTHON_CASES_H

#include <string>
#include <vector>

#include "ov_renpy/native_module_set.h"

namespace ov_test {

// Enters every module of the set's module table in the inittab, as the host registers a set
// before CPython starts; throws when the inittab refuses one. Call before StartPython.
void AppendModuleTable(const OVRenPyNativeModuleSetV1 *set);

// Starts the interpreter with the standard library, lib-dynload, the shared checks (module
// "case_checks") and `paths` on the search path.
// Built-in modules must be appended to the inittab before this.
void StartPython(const std::vector<std::string> &paths);

// Publishes `text` as the attribute `name` of the module "_ov_case_texts" (made on first use).
void SetCaseText(const char *name, const char *text);

// Imports `module` and calls its `function` without arguments: "" when it returned, else the
// formatted exception with its traceback.
std::string RunPythonCase(const char *module, const char *function);

}  // namespace ov_test

#endif
