"""The engine's configuration namespace, filled by bootstrap and by init python blocks."""


def reset():
    """Every start begins from the defaults, as a freshly imported engine does."""
    global developer, console, searchpath
    developer = False
    console = False
    searchpath = []


developer = False
console = False
renpy_base = None
basedir = None
gamedir = None
commondir = None
savedir = None
logdir = None
searchpath = []
