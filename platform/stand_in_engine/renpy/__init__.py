"""Stands in for the Ren'Py engine package: its entry points (renpy.bootstrap.bootstrap,
renpy.error.report_exception, renpy.config) and the shutdown functions the host's cleanup calls.
What a session does is scripted by the game directory's ovscript.json (renpy.gamescript).

Like the engine, it imports compiled modules of the selected set when it is imported and reaches
them through its packages' attributes from then on."""

version_tuple = (8, 5, 4, 0)
version = "Ren'Py stand-in 8.5.4"

# The module that launched the engine; the launch script points this at its session module.
__main__ = None

import renpy.audio.audio  # noqa: E402
import renpy.display.im  # noqa: E402
from renpy import config, error, exports, importer, savelocation  # noqa: E402,F401
import renpy.display.render  # noqa: E402  compiled
import renpy.display.window  # noqa: E402

renpy.display.window.import_pygame_layer()
# The engine names its compiled core by attribute throughout; a missing binding stops it here.
display_core = renpy.display.render.__name__
