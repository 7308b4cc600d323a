"""Stands in for the Ren'Py 7.x engine package: its entry points (renpy.bootstrap.bootstrap,
renpy.main.main, renpy.error.report_exception, renpy.config) and the shutdown functions the host's
cleanup calls. What a session does is scripted by the game directory's ovscript.json.

Like the engine, it imports pygame_sdl2 (whose compiled modules come from the selected set) when
it is imported, and reaches those modules through the package's attributes from then on."""

version_tuple = (7, 8, 7, 25031702)
version = "Ren'Py stand-in 7.8.7"

# The module that launched the engine; the launch script points this at its session module.
__main__ = None
# What the host's restart restored into this session (the previous session's state), or None.
restart_session_state = None

import renpy.config  # noqa: E402
import renpy.display  # noqa: E402
import renpy.display.window  # noqa: E402
import renpy.error  # noqa: E402
import renpy.exports  # noqa: E402
import renpy.game  # noqa: E402
import renpy.log  # noqa: E402

renpy.display.window.import_pygame_layer()
