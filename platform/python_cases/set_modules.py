"""Creating a module of a native module set as the host's importer does: from the interpreter's
inittab, where the case's test entered the set's module table before the interpreter started."""

import _imp
import importlib.machinery
import sys
import types


def load(name):
    parent = name.rpartition(".")[0]
    if parent and parent not in sys.modules:
        package = types.ModuleType(parent)
        package.__path__ = []
        sys.modules[parent] = package
    spec = importlib.machinery.ModuleSpec(name, importlib.machinery.BuiltinImporter, origin="built-in")
    module = _imp.create_builtin(spec)
    sys.modules[name] = module
    return module
