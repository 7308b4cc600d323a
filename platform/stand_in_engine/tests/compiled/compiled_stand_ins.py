"""Stands in for the selected native-module set in a plain interpreter: the compiled modules the
stand-in engine imports when it is imported, as empty modules. Importing this installs the finder;
the pygame layer is left to the test (scripted fakes, or none)."""

import importlib.machinery
import sys

NAMES = ("renpy.display.render",)


class CompiledStandIns(object):
    @staticmethod
    def find_spec(fullname, path=None, target=None):
        if fullname in NAMES:
            return importlib.machinery.ModuleSpec(fullname, CompiledStandIns, origin="built-in")
        return None

    @staticmethod
    def create_module(spec):
        return None

    @staticmethod
    def exec_module(module):
        pass


if CompiledStandIns not in sys.meta_path:
    sys.meta_path.insert(0, CompiledStandIns)
