"""Records what the engine publishes; `actions` holds the words that poll answers, one a call."""

calls = []
actions = []
# Called on every poll when set, before the answer is taken (lets a test act "from the host").
on_poll = None


def poll():
    calls.append(("poll",))
    if on_poll is not None:
        on_poll()
    return actions.pop(0) if actions else 0


def _publish_startup_progress(stage, done, total, flags):
    calls.append(("startup", stage, done, total, flags))


def _publish_game_progress(status, seen, total):
    calls.append(("progress", status, seen, total))


def _publish_interaction_state(*flags):
    calls.append(("interaction",) + tuple(bool(flag) for flag in flags))


def _publish_frame_viewport(*values):
    calls.append(("viewport",) + values)


def published(kind):
    return [call[1:] for call in calls if call[0] == kind]
