"""The engine's control-flow exceptions and the session's state that survives a restart."""


class UtterRestartException(Exception):
    """Raised to start the game over in the same process."""


# Kept across a same-game restart: the host hands it to the next session.
session = {}
