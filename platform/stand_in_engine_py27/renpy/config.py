"""The engine's configuration, filled in by renpy.bootstrap from the launcher's hooks."""

renpy_base = None
basedir = None
gamedir = None
logdir = None
savedir = None
searchpath = []
developer = False
console = False
