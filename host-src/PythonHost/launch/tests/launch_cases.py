"""The launch script against a probe engine: settings file, path hooks, reporter, __main__."""

import os
import sys
import warnings

from case_checks import check, check_equal
import launch_fixture
import renpy.bootstrap
import renpy.config
import renpy.error


def settings_lines(flags):
    lines = ["init 1499 python hide:", "    import renpy"]
    if flags & 16:
        lines.append("    renpy.config.developer = True")
    if flags & 32:
        lines.append("    renpy.config.console = True")
    return ("\n".join(lines) + "\n").encode("utf-8")


def flags_without_developer_or_console_write_nothing():
    for flags in (0, 1, 8, 4 | 128 | 256):
        seen = {}

        def probe(module, roots):
            seen["temporary"] = os.listdir(roots["temporary"])
            seen["common"] = module.path_to_common(roots["renpy"])
            seen["searchpath"] = module.predefined_searchpath("")

        del renpy.config.searchpath[:]
        module, roots, error = launch_fixture.launch(flags, probe)
        check_equal(error, None, "flags %d" % flags)
        check_equal(module.__ov_configuration_flags__, flags, "flags become an int")
        check_equal(module._ov_launch_script_root, None, "no settings directory")
        check("_ov_launch_source" not in module.__dict__, "no settings text")
        check_equal(seen["temporary"], [], "nothing under the temporary root")
        check_equal(renpy.config.searchpath, [], "the engine's search path is untouched")
        check_equal(seen["searchpath"], [os.path.join(roots["game"], "game"),
                                         os.path.join(roots["renpy"], "sdk-fonts")], "search path")


def developer_and_console_flags_write_settings_while_bootstrap_runs():
    for flags in (16, 32, 48, 16 | 1 | 8):
        seen = {}

        def probe(module, roots):
            entries = os.listdir(roots["temporary"])
            seen["entries"] = entries
            directory = os.path.join(roots["temporary"], entries[0])
            with open(os.path.join(directory, "ov_launch_settings.rpy"), "rb") as stream:
                seen["content"] = stream.read()
            with open(os.path.join(directory, "ov_launch_settings.rpyc"), "wb") as stream:
                stream.write(b"compiled by the engine")
            seen["directory"] = directory
            module.path_to_common(roots["renpy"])
            module.path_to_common(roots["renpy"])
            seen["engine searchpath"] = list(renpy.config.searchpath)
            seen["searchpath"] = module.predefined_searchpath("")

        del renpy.config.searchpath[:]
        module, roots, error = launch_fixture.launch(flags, probe)
        label = "flags %d" % flags
        check_equal(error, None, label)
        check(len(seen["entries"]) == 1 and seen["entries"][0].startswith("ov-launch-"), seen["entries"])
        check_equal(seen["content"], settings_lines(flags), label)
        check_equal(module._ov_launch_source.encode("utf-8"), seen["content"], label)
        check_equal(module._ov_launch_script_root, seen["directory"], label)
        check_equal(seen["engine searchpath"], [seen["directory"]], "appended once by path_to_common")
        check_equal(seen["searchpath"][1], seen["directory"], "predefined search path")
        check_equal(os.listdir(roots["temporary"]), [], "settings, compiled settings and directory removed")


def engine_exceptions_pass_through_after_restoration():
    class FreshRelaunch(BaseException):
        pass

    for raised in (SystemExit(3), SystemExit(), RuntimeError("engine"), KeyboardInterrupt(), FreshRelaunch()):
        def probe(module, roots):
            raise raised

        module, roots, error = launch_fixture.launch(48, probe)
        check(error is raised, "%r came back as %r" % (raised, error))
        check_equal(os.listdir(roots["temporary"]), [], "settings removed after %r" % raised)
        check(renpy.error.report_exception is module._original_report_exception, "reporter restored")
        check(not hasattr(sys.modules["__main__"], "path_to_gamedir"), "hooks removed")


def an_unusable_temporary_root_fails_before_the_engine_starts():
    del renpy.bootstrap.calls[:]
    roots = launch_fixture.make_roots()
    os.rmdir(roots["temporary"])
    module = launch_fixture.session_module(roots, 16)
    error = launch_fixture.run_launch(module)
    check(isinstance(error, OSError), repr(error))
    check_equal(renpy.bootstrap.calls, [], "bootstrap never ran")
    check(not hasattr(sys.modules["__main__"], "android"), "no hooks left behind")


def path_hooks_answer_the_session_roots():
    seen = {}

    def probe(module, roots):
        seen["with game"] = module.path_to_gamedir(roots["game"], "game")
        seen["base"] = module.path_to_renpy_base()
        seen["log"] = module.path_to_logdir(roots["game"])
        seen["saves"] = module.path_to_saves(seen["with game"])

    module, roots, error = launch_fixture.launch(0, probe)
    check_equal(error, None)
    check_equal(seen["with game"], os.path.join(roots["game"], "game"), "game subdirectory")
    check_equal(seen["base"], roots["renpy"], "engine root")
    check_equal(seen["log"], roots["log"], "log root")
    check_equal(seen["saves"], roots["save"], "save root")
    module, roots, error = launch_fixture.launch(0, lambda m, r: seen.update(flat=m.path_to_gamedir("x", "game")),
                                                 game_subdir=False)
    check_equal(seen["flat"], roots["game"], "a game without a game subdirectory")


def path_to_saves_names_auxiliary_directories_safely():
    cases = [
        ("space and slash", "my save/slot", "my_save_slot"),
        ("only replaced characters", " /:", "___"),
        ("empty", "", "auxiliary"),
        ("kept punctuation", "a.b-c_d", "a.b-c_d"),
        ("utf-8 bytes", b"caf\xc3\xa9", u"caf\xe9"),
        ("undecodable bytes", b"x\xff", "x_"),
        ("not text", 12, "12"),
        ("parent directory", "..", "__"),
        ("current directory", ".", "_"),
    ]
    module, roots, error = launch_fixture.launch(0)
    for label, name, expected in cases:
        check_equal(module.path_to_saves("gamedir", name), os.path.join(roots["save"], "_aux", expected), label)


def path_to_common_prefers_the_first_existing_candidate():
    def candidates(roots):
        return [os.path.join(roots["cache"], ".ov-renpy-common"), os.path.join(roots["game"], ".ov-renpy-common"),
                os.path.join(roots["game"], "renpy", "common"), os.path.join(roots["renpy"], "renpy", "common")]

    cases = [
        ("cache first", [0, 1, 2, 3], True, 0),
        ("game common", [1, 2, 3], True, 1),
        ("game renpy", [2, 3], True, 2),
        ("engine", [3], True, 3),
        ("cache root absent", [0, 2], None, 2),
        ("cache root empty", [0, 3], "", 3),
        ("nothing exists answers the engine's own path", [], True, 3),
    ]
    for label, existing, cache_root, expected in cases:
        roots = launch_fixture.make_roots()
        for index in existing:
            os.makedirs(candidates(roots)[index])
        module = launch_fixture.session_module(roots, 0, cache_root=cache_root)
        renpy.bootstrap.probe = None
        check_equal(launch_fixture.run_launch(module), None, label)
        check_equal(module.path_to_common(roots["renpy"]), candidates(roots)[expected], label)


def predefined_searchpath_takes_only_existing_common_directories():
    module, roots, error = launch_fixture.launch(0)
    game = os.path.join(roots["game"], "game")
    fonts = os.path.join(roots["renpy"], "sdk-fonts")
    common = os.path.join(roots["renpy"], "renpy", "common")
    check_equal(module.predefined_searchpath(common), [game, fonts], "absent common directory")
    os.makedirs(common)
    check_equal(module.predefined_searchpath(common), [game, common, fonts], "existing common directory")
    check_equal(module.predefined_searchpath(None), [game, fonts], "no common directory")


def the_engine_report_is_kept_for_the_host():
    failure = ValueError("reported")
    cases = [
        ("full text", ("simple", "full", "tb"), (failure,), "full"),
        ("empty full text", ("simple", "", "tb"), (failure,), "simple"),
        ("not unpackable", None, (failure,), repr(failure)),
        ("two values", ("a", "b"), (failure,), repr(failure)),
    ]
    for label, result, args, expected in cases:
        seen = {}

        def probe(module, roots):
            renpy.error.result = result
            seen["answer"] = renpy.error.report_exception(*args, editor=False)
            seen["stored"] = module.__ov_reported_exception__
            seen["call"] = renpy.error.calls[-1]

        module, roots, error = launch_fixture.launch(0, probe)
        check_equal(error, None, label)
        check(seen["answer"] is result, "%s: the wrapper answers the reporter's result" % label)
        check_equal(seen["call"], (args, {"editor": False}), label)
        check_equal(seen["stored"], expected, label)
    seen = {}

    def without_arguments(module, roots):
        renpy.error.result = None
        renpy.error.report_exception()
        seen["stored"] = module.__ov_reported_exception__

    launch_fixture.launch(0, without_arguments)
    check(seen["stored"].startswith("TypeError("), seen["stored"])


def the_reporter_is_wrapped_only_while_bootstrap_runs():
    original = renpy.error.report_exception
    seen = {}

    def probe(module, roots):
        seen["wrapped"] = renpy.error.report_exception is module._capture_report_exception

    module, roots, error = launch_fixture.launch(0, probe)
    check(seen["wrapped"] and renpy.error.report_exception is original, "wrapped during, restored after")
    check_equal(module.__ov_reported_exception__, None, "nothing reported")

    def replacement(*args):
        return None

    module, roots, error = launch_fixture.launch(0, lambda m, r: setattr(renpy.error, "report_exception", replacement))
    check(renpy.error.report_exception is replacement, "an engine's own replacement is left alone")
    renpy.error.report_exception = original


def main_hooks_are_installed_and_then_restored():
    main = sys.modules["__main__"]
    main.android = "the interpreter's own"
    sentinel = object()
    main.path_to_saves = sentinel
    seen = {}

    def probe(module, roots):
        seen["hooks"] = dict((name, getattr(main, name) is module.__dict__[name]) for name in module._launcher_hooks)
        seen["android"] = main.android

    module, roots, error = launch_fixture.launch(0, probe)
    check_equal(len(module._launcher_hooks), 7, "seven hooks")
    check(all(seen["hooks"].values()), seen["hooks"])
    check_equal(seen["android"], True, "android during the run")
    check_equal(main.android, "the interpreter's own", "android restored")
    check(main.path_to_saves is sentinel, "path_to_saves restored")
    for name in ("path_to_gamedir", "path_to_common", "path_to_renpy_base", "path_to_logdir", "predefined_searchpath"):
        check(not hasattr(main, name), name + " removed again")


def the_engine_is_started_from_the_session_module():
    del renpy.bootstrap.calls[:]
    seen = {}

    def probe(module, roots):
        seen["main"] = renpy.__main__ is module
        seen["warning"] = warnings.filters[0]

    module, roots, error = launch_fixture.launch(0, probe)
    check_equal(renpy.bootstrap.calls, [roots["renpy"]], "bootstrap of the engine root")
    check(seen["main"], "renpy.__main__ is the session module")
    check(module._entry_module is module and module._bootstrap is renpy.bootstrap and module._renpy is renpy)
    check_equal((seen["warning"][0], seen["warning"][2]), ("ignore", DeprecationWarning), "warning filter in front")
    check_equal(module.android, True, "android")
