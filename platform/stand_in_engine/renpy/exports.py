"""The few engine functions that the host's lifecycle layer replaces."""

# Installed by the host's lifecycle layer: called with the first-frame flag, expected to raise the
# host's fresh-relaunch exception. Without one the engine relaunches as a desktop build would not
# be allowed to here, so it simply ends.
relaunch_handler = None


def relaunch(first_frame):
    if relaunch_handler is not None:
        relaunch_handler(first_frame)
    raise SystemExit(0)
