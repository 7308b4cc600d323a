"""The engine's archive importer; only its shutdown is modelled."""

from renpy import quitlog


def quit_importer():
    quitlog.record("renpy.importer.quit_importer")
