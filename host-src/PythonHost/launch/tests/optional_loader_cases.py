"""The optional-integrations loader in a control-module namespace."""

import sys
import types

import _ov_case_texts
from case_checks import check, check_equal

OPTIONAL_SOURCE = """
import optional_probe as _probe
_probe.runs += 1
_OVP_PUBLISHER = ("publisher", _probe.runs)
_OVT_EPOCH_SEQUENCE = _probe.runs * 10
def ov_progress_hook():
    return _OVP_PUBLISHER
if _probe.fail:
    raise RuntimeError("optional source failed")
"""


def control_module(source=OPTIONAL_SOURCE, fail=False):
    probe = types.ModuleType("optional_probe")
    probe.runs = 0
    probe.fail = fail
    sys.modules["optional_probe"] = probe
    control = types.ModuleType("_ov_renpy_host")
    control._OV_OPTIONAL_SOURCE = source
    control.existing = "kept"
    exec(compile(_ov_case_texts.optional_loader, "<loader>", "exec"), control.__dict__)
    return control, probe


INTRODUCED = {"_probe", "_OVP_PUBLISHER", "_OVT_EPOCH_SEQUENCE", "ov_progress_hook"}


def loading_twice_runs_the_source_once():
    control, probe = control_module()
    check_equal(control._OV_OPTIONAL_NAMES, set(), "not loaded yet")
    control._ov_load_optional_integrations()
    control._ov_load_optional_integrations()
    check_equal(probe.runs, 1, "runs")
    check_equal(control._OV_OPTIONAL_NAMES, INTRODUCED, "introduced names")
    check_equal(control.ov_progress_hook(), ("publisher", 1), "defined in the control namespace")


def unloading_removes_the_names_and_keeps_two_values():
    control, probe = control_module()
    control._ov_load_optional_integrations()
    control._ov_unload_optional_integrations()
    for name in INTRODUCED:
        check(not hasattr(control, name), name + " removed")
    check_equal(control.existing, "kept", "other globals stay")
    check_equal(control._OV_OPTIONAL_NAMES, set(), "names reset")
    check_equal(control._OV_OPTIONAL_STATE, {"_OVP_PUBLISHER": ("publisher", 1), "_OVT_EPOCH_SEQUENCE": 10}, "state")
    control._ov_unload_optional_integrations()
    check_equal(control._OV_OPTIONAL_STATE, {"_OVP_PUBLISHER": ("publisher", 1), "_OVT_EPOCH_SEQUENCE": 10},
                "a second unload keeps the preserved state")
    control._ov_load_optional_integrations()
    check_equal(probe.runs, 2, "loaded again")
    check_equal(control._OVP_PUBLISHER, ("publisher", 1), "publisher restored")
    check_equal(control._OVT_EPOCH_SEQUENCE, 10, "epoch restored")


def only_existing_values_are_preserved():
    control, probe = control_module(source="import optional_probe as _probe\n_OVP_PUBLISHER = 'p'\n")
    control._ov_load_optional_integrations()
    control._ov_unload_optional_integrations()
    check_equal(control._OV_OPTIONAL_STATE, {"_OVP_PUBLISHER": "p"}, "state")


def a_failing_source_records_its_names_but_applies_no_state():
    control, probe = control_module()
    control._ov_load_optional_integrations()
    control._ov_unload_optional_integrations()
    probe.fail = True
    try:
        control._ov_load_optional_integrations()
        raise AssertionError("the source's exception must propagate")
    except RuntimeError as error:
        check_equal(str(error), "optional source failed")
    check_equal(control._OV_OPTIONAL_NAMES, INTRODUCED, "names recorded")
    check_equal(control._OVP_PUBLISHER, ("publisher", 2), "preserved state not applied")
    control._ov_unload_optional_integrations()
    check(not hasattr(control, "ov_progress_hook"), "a later unload removes them")
