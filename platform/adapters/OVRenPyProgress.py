# Stand-in for the application's progress integration (RenPyAdapters/OVRenPyProgress.py), part of
# the optional source: it keeps what it would publish. The publisher survives an unload.
class _OVProgressPublisher:
    def __init__(self):
        self.published = []

    def publish(self, seen, total):
        self.published.append((seen, total))


_OVP_PUBLISHER = _OVProgressPublisher()
