"""The engine's log.txt in the log directory, written through at once."""

import io
import os

_path = None


def open_log(logdir):
    global _path
    _path = os.path.join(logdir, "log.txt")
    io.open(_path, "w", encoding="utf-8").close()


def write(text):
    if _path is None:
        return
    if isinstance(text, str):
        text = text.decode("utf-8", "replace")
    with io.open(_path, "a", encoding="utf-8") as stream:
        stream.write(text + u"\n")
