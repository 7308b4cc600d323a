"""Shared by the engine's shutdown functions: each logs that it ran, and fails when the game script
asked it to (so cleanup errors can be scripted)."""

from renpy import log

# Names of shutdown functions that raise, from the script's "quit_failures".
failing = set()


def record(name):
    log.write("quit: " + name)
    if name in failing:
        raise RuntimeError("scripted failure of " + name)
