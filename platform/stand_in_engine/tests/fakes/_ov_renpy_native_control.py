"""Records what the engine publishes; `actions` holds the words that poll answers, one a call.
The text functions answer simply: the bidi order is the logical one, reversed while `bidi_rtl` is
set; the shaper gives each character one glyph, with no ink for a space, glyph 0 for "?" and the
fallback font for non-ASCII characters when a fallback font is given."""

calls = []
actions = []
bidi_rtl = False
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


def _bidi_paragraph(scalars):
    scalars = list(scalars)
    calls.append(("bidi", tuple(scalars)))
    order = list(range(len(scalars)))
    if bidi_rtl:
        order.reverse()
    return [scalars[i] for i in order], order, int(bidi_rtl)


def _shape_text(font_bytes, face_index, text, size, direction, language, fallback_bytes=None, **options):
    calls.append(("shape", font_bytes, face_index, text, size, direction, language, fallback_bytes, options))
    glyphs = [{"glyph_id": 0 if ch == "?" else ord(ch), "cluster": i, "cluster_end": i + 1,
               "rgba": b"" if ch == " " else b"\xff\xff\xff\xff",
               "font_index": 1 if fallback_bytes is not None and ord(ch) > 0x7F else 0}
              for i, ch in enumerate(text)]
    return {"ascent": size, "descent": 0.0, "height": size, "glyphs": glyphs}


def published(kind):
    return [call[1:] for call in calls if call[0] == kind]
