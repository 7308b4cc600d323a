"""A probe engine for the launch script: bootstrap calls the test's probe, the reporter answers
what the test sets."""
__main__ = None

from renpy import config, error  # noqa: E402,F401
