"""The game script's text step, drawn the way the engine's text layer draws a line on this host:
the paragraph put into visual order by the host's bidi and shaped and rasterised by the host's
shaper (_ov_renpy_native_control), with the game's fonts read from the game directory.

  shape_text   shape "text" in the font file "font" (game-relative or absolute) at "size" (24),
               with "fallback" as the fallback font when given, and log what came back: the glyph
               count, how many glyphs have ink, how many are .notdef, how many came from the
               fallback font, the paragraph direction, and for each glyph the index of the source
               character it shows
"""

import io
import os

from renpy import config, log
from renpy.hostcontrol import publish


def _font(name):
    with io.open(os.path.join(config.gamedir or "", name), "rb") as stream:
        return stream.read()


def _shape_text(step):
    options = {}
    if "fallback" in step:
        options["fallback_bytes"] = _font(step["fallback"])
    order = publish("_bidi_paragraph", [ord(ch) for ch in step["text"]])
    if order is None:
        return
    visual, sources, rtl = order
    line = "".join(chr(scalar) for scalar in visual)
    shaped = publish("_shape_text", _font(step["font"]), 0, line, float(step.get("size", 24)), "ltr",
                     step.get("language", "en"), **options)
    glyphs = shaped["glyphs"]
    log.write("text: glyphs=%d inked=%d notdef=%d fallback=%d rtl=%d sources=%s" % (
        len(glyphs),
        sum(1 for glyph in glyphs if any(glyph["rgba"][3::4])),
        sum(1 for glyph in glyphs if glyph["glyph_id"] == 0),
        sum(1 for glyph in glyphs if glyph["font_index"] == 1),
        rtl,
        ",".join(str(sources[glyph["cluster"]]) for glyph in glyphs)))


STEPS = {"shape_text": _shape_text}
