#!/usr/bin/env python3
"""Writes the character-width tables (.ftb) of the 14 standard PDF fonts.

Source: the AFM metrics of the URW base 35 fonts (Debian package fonts-urw-base35,
/usr/share/fonts/type1/urw-base35), which are metric-compatible with the standard
PDF fonts. Text fonts are measured in WinAnsiEncoding (the encoding the PDF writer
declares); Symbol and ZapfDingbats in their own built-in encodings.

    scripts/gen-pdf-widths.py [AFM folder] [output folder]

Each table lists chr(n)=>width for all 256 codes; codes the encoding leaves empty
get the width of the space.
"""
import os
import sys

AFM_DIR = "/usr/share/fonts/type1/urw-base35"
OUT_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "PDF_Data")

FONTS = {
    "courier": "NimbusMonoPS-Regular",
    "courierb": "NimbusMonoPS-Bold",
    "courieri": "NimbusMonoPS-Italic",
    "courierbi": "NimbusMonoPS-BoldItalic",
    "helvetica": "NimbusSans-Regular",
    "helveticab": "NimbusSans-Bold",
    "helveticai": "NimbusSans-Italic",
    "helveticabi": "NimbusSans-BoldItalic",
    "times": "NimbusRoman-Regular",
    "timesb": "NimbusRoman-Bold",
    "timesi": "NimbusRoman-Italic",
    "timesbi": "NimbusRoman-BoldItalic",
    "symbol": "StandardSymbolsPS",
    "zapfdingbats": "D050000L",
}

# WinAnsiEncoding, codes 32..255 (None: no glyph).
WINANSI = (
    "space exclam quotedbl numbersign dollar percent ampersand quotesingle "
    "parenleft parenright asterisk plus comma hyphen period slash "
    "zero one two three four five six seven eight nine colon semicolon less equal greater question "
    "at A B C D E F G H I J K L M N O P Q R S T U V W X Y Z "
    "bracketleft backslash bracketright asciicircum underscore "
    "grave a b c d e f g h i j k l m n o p q r s t u v w x y z "
    "braceleft bar braceright asciitilde bullet "
    "Euro - quotesinglbase florin quotedblbase ellipsis dagger daggerdbl "
    "circumflex perthousand Scaron guilsinglleft OE - Zcaron - "
    "- quoteleft quoteright quotedblleft quotedblright bullet endash emdash "
    "tilde trademark scaron guilsinglright oe - zcaron Ydieresis "
    "space exclamdown cent sterling currency yen brokenbar section "
    "dieresis copyright ordfeminine guillemotleft logicalnot hyphen registered macron "
    "degree plusminus twosuperior threesuperior acute mu paragraph periodcentered "
    "cedilla onesuperior ordmasculine guillemotright onequarter onehalf threequarters questiondown "
    "Agrave Aacute Acircumflex Atilde Adieresis Aring AE Ccedilla "
    "Egrave Eacute Ecircumflex Edieresis Igrave Iacute Icircumflex Idieresis "
    "Eth Ntilde Ograve Oacute Ocircumflex Otilde Odieresis multiply "
    "Oslash Ugrave Uacute Ucircumflex Udieresis Yacute Thorn germandbls "
    "agrave aacute acircumflex atilde adieresis aring ae ccedilla "
    "egrave eacute ecircumflex edieresis igrave iacute icircumflex idieresis "
    "eth ntilde ograve oacute ocircumflex otilde odieresis divide "
    "oslash ugrave uacute ucircumflex udieresis yacute thorn ydieresis"
).split()
assert len(WINANSI) == 224, len(WINANSI)


def read_afm(path):
    by_name, by_code = {}, {}
    with open(path, encoding="latin-1") as f:
        for line in f:
            if not line.startswith("C "):
                continue
            fields = {}
            for part in line.split(";"):
                bits = part.split()
                if len(bits) >= 2:
                    fields[bits[0]] = bits[1]
            code, wx, name = int(fields["C"]), int(round(float(fields["WX"]))), fields.get("N")
            if name:
                by_name[name] = wx
            if 0 <= code <= 255:
                by_code[code] = wx
    return by_name, by_code


def widths(key, afm):
    by_name, by_code = read_afm(afm)
    if key in ("symbol", "zapfdingbats"):
        default = by_code.get(32, 250)
        return [by_code.get(c, default) for c in range(256)]
    default = by_name["space"]
    table = [default] * 256
    for i, name in enumerate(WINANSI):
        if name != "-":
            table[32 + i] = by_name.get(name, default)
    return table


def main():
    afm_dir = sys.argv[1] if len(sys.argv) > 1 else AFM_DIR
    out_dir = sys.argv[2] if len(sys.argv) > 2 else OUT_DIR
    os.makedirs(out_dir, exist_ok=True)
    for key, base in FONTS.items():
        table = widths(key, os.path.join(afm_dir, base + ".afm"))
        lines = []
        for row in range(0, 256, 8):
            lines.append(",".join("chr(%d)=>%d" % (c, table[c]) for c in range(row, row + 8)))
        with open(os.path.join(out_dir, key + ".ftb"), "w", newline="\r\n") as f:
            f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
