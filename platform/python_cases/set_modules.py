"""Creating a module of a native module set as the host's importer does: from the interpreter's
inittab, where the case's test entered the set's module table before the interpreter started.
load makes one module on its own (under an empty parent package when there is none);
import_through_packages lets the import system find the set's dotted modules, so that they load
behind real packages and are bound on them."""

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


class _SetMembers(object):
    @staticmethod
    def find_spec(name, path=None, target=None):
        if "." in name and name in sys.builtin_module_names:
            return importlib.machinery.ModuleSpec(name, _SetMembers, origin="built-in")
        return None

    create_module = staticmethod(_imp.create_builtin)
    exec_module = staticmethod(_imp.exec_builtin)


def import_through_packages():
    if _SetMembers not in sys.meta_path:
        sys.meta_path.insert(0, _SetMembers)

