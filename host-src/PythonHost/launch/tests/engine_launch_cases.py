"""The launch script with the stand-in engine: settings reach the engine, reports reach the host."""

import io
import json
import os
import sys

from case_checks import check
import compiled_stand_ins  # noqa: F401
import launch_fixture


def play(flags, steps):
    roots = launch_fixture.make_roots()
    with io.open(os.path.join(roots["game"], "game", "ovscript.json"), "w", encoding="utf-8") as stream:
        stream.write(json.dumps({"steps": steps}))
    sys.argv[:] = ["OrvaleRenPy", roots["game"], "run", "--savedir", roots["save"]]
    module = launch_fixture.session_module(roots, flags)
    module.__ov_renpy_root__ = os.path.dirname(os.path.dirname(__import__("renpy").__file__))
    error = launch_fixture.run_launch(module)
    with io.open(os.path.join(roots["log"], "log.txt"), encoding="utf-8") as stream:
        return module, roots, error, stream.read()


def developer_and_console_settings_reach_the_engine():
    module, roots, error, log = play(48, [{"do": "exit", "code": 0}])
    check(isinstance(error, SystemExit) and error.code == 0, repr(error))
    check("config: developer=True console=True" in log, log)
    check("script: init 1499 python in %s" % os.path.join(module._ov_launch_script_root, "ov_launch_settings.rpy")
          in log, log)
    check(os.listdir(roots["temporary"]) == [], "the engine's compiled settings are removed too")
    module, roots, error, log = play(0, [])
    check(error is None and "config: developer=False console=False" in log, log)


def the_engine_report_is_quoted_for_the_host():
    module, roots, error, log = play(0, [{"do": "report", "message": "scripted failure", "code": 2}])
    check(isinstance(error, SystemExit) and error.code == 2, repr(error))
    report = module.__ov_reported_exception__
    check(report.startswith("I'm sorry, but an uncaught exception occurred."), report)
    check("RuntimeError: scripted failure" in report, report)
    check(os.path.exists(os.path.join(roots["log"], "traceback.txt")))
