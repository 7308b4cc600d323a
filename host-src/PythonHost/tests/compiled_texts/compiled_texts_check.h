// Checks of the build's compiled host texts against the running interpreter, shared by the Python 3
// and Python 2.7 host tests (the interpreter must be started).
#ifndef OV_PYTHONHOST_TESTS_COMPILED_TEXTS_CHECK_H
#define OV_PYTHONHOST_TESTS_COMPILED_TEXTS_CHECK_H

#include <string>
#include <utility>
#include <vector>

namespace ov_test {

// A text the host runs: its embedded source and the file name the host compiles it under.
using HostText = std::pair<const char *, const char *>;

// The build's table holds exactly the given texts, and each entry loads as the code the running
// interpreter compiles from its source under its file name (same bytecode, constants, names and
// line table, same co_filename).
void ExpectBuiltTextsMatchTheirSources(const std::vector<HostText> &texts);

// Tables the running interpreter cannot use give no code and leave no error: another interpreter's
// magic number, data that is not marshal data, data that is not a code object, another file name.
void ExpectUnusableTablesFallBack(const HostText &text);

}  // namespace ov_test

#endif
