"""The part of renpy.exports the stand-in game uses."""

import renpy.game

# Installed by the host's lifecycle layer: called with (session state, first frame shown) instead
# of restarting in place, and expected to raise.
utter_restart_hook = None


def utter_restart():
    raise renpy.game.UtterRestartException()
