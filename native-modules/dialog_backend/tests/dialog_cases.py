"""The cp312 set's renpy.tfd against the scripted Java side, created from the set's module table."""

import json

import _ov_java_dialogs as java
from case_checks import check_equal
from set_modules import load


def last_request():
    return json.loads(java.requests()[-1])


def each_kind_reaches_java_and_returns_its_answer():
    tfd = load("renpy.tfd")
    java.answer("2")
    check_equal(tfd.tinyfd_messageBox("Quit?", "Progress is saved.", "yesnocancel", "question", -1), 2, "button")
    check_equal(last_request(), {"kind": "message", "title": "Quit?", "message": "Progress is saved.",
                                 "dialogType": "yesnocancel", "icon": "question", "defaultButton": -1}, "message")
    check_equal(tfd.tinyfd_notifyPopup("Saved", "Slot 3", "info"), 2, "notify")
    check_equal(last_request(), {"kind": "notify", "title": "Saved", "message": "Slot 3", "icon": "info"}, "notify")

    java.answer("Zoë")
    check_equal(tfd.tinyfd_inputBox("Name", "Who are you?\t", ""), "Zoë", "input")
    check_equal(java.requests()[-1],
                '{"kind":"input","title":"Name","message":"Who are you?\\u0009","defaultInput":"",'
                '"password":false}', "input request text")

    java.answer("/sdcard/Download/slot-1.save")
    check_equal(tfd.tinyfd_openFileDialog("Import", "/sdcard", ["*.save"], "Saves", False),
                "/sdcard/Download/slot-1.save", "open")
    check_equal(last_request()["filters"], ["*.save"], "open filters")
    check_equal(tfd.tinyfd_saveFileDialog("Export", None, [], None), "/sdcard/Download/slot-1.save", "save")
    check_equal(last_request(), {"kind": "save", "title": "Export", "defaultPath": None, "description": None,
                                 "filters": []}, "save")
    check_equal(tfd.tinyfd_selectFolderDialog("Library", "/sdcard"), "/sdcard/Download/slot-1.save", "folder")

    java.answer("#FF8000")
    check_equal(tfd.tinyfd_colorChooser("Tint", None, (0, 128, 255)), ("#FF8000", (255, 128, 0)), "colour")
    check_equal(last_request()["initialHex"], "#0080ff", "initial colour")
    check_equal(len(java.requests()), 7, "one request a dialog")


def java_failing_gives_empty_results():
    tfd = load("renpy.tfd")
    java.answer(None)
    check_equal(tfd.tinyfd_selectFolderDialog("Library", "/sdcard"), None, "null answer")
    check_equal(tfd.tinyfd_messageBox("t", "m", "ok", "info", 1), 0, "null answer")
    java.throw("the activity is gone")
    check_equal(tfd.tinyfd_inputBox("Key", "Enter", None), None, "thrown")
    check_equal(tfd.tinyfd_colorChooser("Tint", "#000000", None), None, "thrown")
    check_equal(len(java.requests()), 4, "every call reached Java")
