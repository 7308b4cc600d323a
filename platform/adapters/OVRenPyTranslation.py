# Stand-in for the application's translation integration (RenPyAdapters/OVRenPyTranslation.py),
# part of the optional source: only the epoch counter that survives an unload.
_OVT_EPOCH_SEQUENCE = 0


def _ovt_next_epoch():
    global _OVT_EPOCH_SEQUENCE
    _OVT_EPOCH_SEQUENCE += 1
    return _OVT_EPOCH_SEQUENCE
