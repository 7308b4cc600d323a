"""The engine's log.txt in the log directory: one line per entry, written through at once so the
host finds everything that happened even when the session dies."""

import io
import os

_path = None


def open_log(logdir):
    global _path
    _path = os.path.join(logdir, "log.txt")
    with io.open(_path, "w", encoding="utf-8"):
        pass


def write(text):
    if _path is None:
        return
    with io.open(_path, "a", encoding="utf-8") as stream:
        stream.write(text + "\n")
