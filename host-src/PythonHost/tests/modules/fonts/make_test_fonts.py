"""Makes the shaper tests' small fonts (run by the test build with Debian's fontTools).

usage: make_test_fonts.py <DejaVuSans.ttf> <output directory>

hebrew-subset.ttf   the Hebrew letters of DejaVu Sans alone (pyftsubset), with taller and deeper line
                    metrics than DejaVu: a fallback font whose metrics show in a result
huge-glyph.ttf      "A" is a square far wider than 4096 pixels at 512 pixels a em
multiply.ttf        "a" becomes five empty glyphs, "b" stays one, Greek alpha is one glyph
no-unicode-map.ttf  glyphs reachable only through a Macintosh Roman character map (and no glyph names,
                    from which FreeType would make a Unicode map of its own)
"""
import os
import sys

from fontTools import subset
from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._c_m_a_p import cmap_format_6


def square(extent):
    pen = TTGlyphPen(None)
    pen.moveTo((0, 0))
    pen.lineTo((0, extent))
    pen.lineTo((extent, extent))
    pen.lineTo((extent, 0))
    pen.closePath()
    return pen.glyph()


def empty():
    return TTGlyphPen(None).glyph()


def build(family, glyphs, cmap, advance, features=None, upem=2048, glyph_names=True):
    fb = FontBuilder(upem, isTTF=True)
    fb.setupGlyphOrder(list(glyphs))
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({name: (advance, 0) for name in glyphs})
    fb.setupHorizontalHeader(ascent=int(upem * 0.8), descent=-int(upem * 0.2))
    fb.setupNameTable({"familyName": family, "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=int(upem * 0.8), sTypoDescender=-int(upem * 0.2), usWinAscent=int(upem * 0.8),
                usWinDescent=int(upem * 0.2))
    fb.setupPost(keepGlyphNames=glyph_names)
    if features:
        addOpenTypeFeaturesFromString(fb.font, features)
    return fb.font


def main(dejavu, out):
    os.makedirs(out, exist_ok=True)
    hebrew = os.path.join(out, "hebrew-subset.ttf")
    subset.main([dejavu, "--unicodes=U+05D0-05EA", "--drop-tables+=FFTM", "--output-file=" + hebrew])
    font = TTFont(hebrew)
    font["hhea"].ascent, font["hhea"].descent, font["hhea"].lineGap = 2600, -1000, 0
    font.save(hebrew)

    # 20000 units of 2048 are about 5000 pixels at 512 pixels a em.
    huge = build("OvHuge", {".notdef": empty(), "A": square(20000)}, {0x41: "A"}, 20000)
    huge.save(os.path.join(out, "huge-glyph.ttf"))

    multiply = build("OvMultiply", {".notdef": empty(), "a": empty(), "b": empty(), "alpha": empty()},
                     {0x61: "a", 0x62: "b", 0x3B1: "alpha"}, 600,
                     features="feature ccmp { sub a by b b b b b; } ccmp;")
    multiply.save(os.path.join(out, "multiply.ttf"))

    font = build("OvMacRoman", {".notdef": empty(), "A": square(1000)}, {0x41: "A"}, 1200, glyph_names=False)
    mac = cmap_format_6(6)
    mac.platformID, mac.platEncID, mac.language = 1, 0, 0
    mac.cmap = {0x41: "A"}
    font["cmap"].tables = [mac]
    font.save(os.path.join(out, "no-unicode-map.ttf"))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
