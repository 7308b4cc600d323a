# Stand-in for the application's game-patch adapter (RenPyAdapters/OVRenPyGamePatches.py): it runs
# first in the control module's namespace. The stand-in patches nothing; begin_real_session applies
# whatever callables this table holds.
_OV_GAME_PATCHES = ()
