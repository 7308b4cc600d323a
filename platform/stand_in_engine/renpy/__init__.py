"""Stands in for the Ren'Py engine package: its entry points (renpy.bootstrap.bootstrap,
renpy.error.report_exception, renpy.config) and the shutdown functions the host's cleanup calls.
What a session does is scripted by the game directory's ovscript.json (renpy.gamescript)."""

version_tuple = (8, 5, 4, 0)
version = "Ren'Py stand-in 8.5.4"

# The module that launched the engine; the launch script points this at its session module.
__main__ = None

import renpy.audio.audio  # noqa: E402
import renpy.display.im  # noqa: E402
from renpy import config, error, exports, importer, savelocation  # noqa: E402,F401
