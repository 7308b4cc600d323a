"""The catalog's renpy.ecsign and renpy.tfd, created from the catalog's module table."""

import json

from case_checks import check, check_equal
from set_modules import load


def signing_round_trip():
    ecsign = load("renpy.ecsign")
    private = ecsign.generate_private_key()
    check(isinstance(private, bytes) and private, "a private key")
    check_equal(ecsign.validate_private_key(private), 1, "private key valid")
    public = ecsign.get_public_key_from_private(private)
    check_equal(ecsign.validate_public_key(public), 1, "public key valid")
    check_equal(ecsign.validate_public_key(private + b"\0"), 0, "trailing byte")
    signature = ecsign.sign_data(b"persistent data", private)
    check_equal(len(signature), 64, "raw signature size")
    check_equal(ecsign.verify_data(b"persistent data", public, signature), 1, "verifies")
    check_equal(ecsign.verify_data(b"persistent datA", public, signature), 0, "tampered data")
    check_equal(ecsign.verify_data(b"", public, ecsign.sign_data(b"", private)), 1, "empty data")
    check(ecsign.generate_private_key() != private, "a new key each time")


def signing_refuses_bad_input():
    ecsign = load("renpy.ecsign")
    private = ecsign.generate_private_key()
    public = ecsign.get_public_key_from_private(private)
    for key in (public, private + b"\0", b"", b"not a key"):
        try:
            ecsign.sign_data(b"data", key)
        except Exception as e:
            check_equal(type(e), Exception, "the generic exception")
            check_equal(str(e), "Failed to sign data", "message")
        else:
            raise AssertionError("signed with %r" % key[:8])
    check_equal(ecsign.get_public_key_from_private(public), None, "no public key of a public key")
    check_equal(ecsign.verify_data(b"data", public, b"\0" * 63), 0, "short signature")
    check_equal(ecsign.validate_private_key(public), 0, "public key as private")


def dialogs_reach_the_bridge():
    import _ov_dialog_bridge as bridge

    tfd = load("renpy.tfd")
    bridge.answer("1")
    check_equal(tfd.tinyfd_messageBox("Quit?", "Unsaved", "yesno", "question", 0), 1, "button")
    check_equal(json.loads(bridge.last_request()),
                {"kind": "message", "title": "Quit?", "message": "Unsaved", "dialogType": "yesno",
                 "icon": "question", "defaultButton": 0}, "message request")

    bridge.answer("/saves/Äpfel.save")
    check_equal(tfd.tinyfd_saveFileDialog("Export", "/saves", ["*.save", "*.json"], "Saves"),
                "/saves/Äpfel.save", "path")
    check_equal(json.loads(bridge.last_request())["filters"], ["*.save", "*.json"], "filters")
    check_equal(tfd.tinyfd_openFileDialog("Import", None, None, None, True), "/saves/Äpfel.save", "open")
    check_equal(json.loads(bridge.last_request())["multiple"], True, "multiple")

    bridge.answer("#1a2B3c")
    check_equal(tfd.tinyfd_colorChooser("Tint", None, (1, 2, 3)), ("#1a2B3c", (26, 43, 60)), "colour")
    check_equal(json.loads(bridge.last_request())["initialHex"], "#010203", "initial colour")
    bridge.answer("red")
    check_equal(tfd.tinyfd_colorChooser("Tint", "#000000", None), None, "not a colour")

    bridge.answer(None)
    check_equal(tfd.tinyfd_inputBox("Key", "Enter", None), None, "bridge failed")
    check_equal(json.loads(bridge.last_request())["password"], True, "password")
    check_equal(tfd.tinyfd_notifyPopup("t", "m", "info"), 0, "bridge failed")


def dialogs_without_a_bridge_answer_nothing():
    tfd = load("renpy.tfd")
    check_equal(tfd.tinyfd_messageBox("t", "m", "ok", "info", 1), 0, "message")
    check_equal(tfd.tinyfd_selectFolderDialog("t", "/"), None, "folder")
    check_equal(tfd.tinyfd_colorChooser("t", None, None), None, "colour")
