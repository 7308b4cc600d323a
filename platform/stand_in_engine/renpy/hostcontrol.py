"""The host's control channel (_ov_renpy_native_control) as the script steps use it: publishing and
the host actions poll, where a host stop ends the game with SystemExit(0)."""

from renpy import log

STOP_ACTION = 1


def _control():
    try:
        import _ov_renpy_native_control
    except ImportError:
        return None
    return _ov_renpy_native_control


def publish(name, *arguments, **options):
    control = _control()
    if control is None:
        log.write("control: unavailable for " + name)
        return None
    return getattr(control, name)(*arguments, **options)


def poll_actions():
    actions = publish("poll") or 0
    if actions:
        log.write("poll: actions=%d" % actions)
    if actions & STOP_ACTION:
        log.write("host stop: ending the game")
        raise SystemExit(0)
