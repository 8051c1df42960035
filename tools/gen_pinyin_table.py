#!/usr/bin/env python3
"""Generate src/shared/PYIndexTable.cpp: pinyin initials of every GBK hanzi.

Reads the Mandarin readings of Unihan (kMandarin, kHanyuPinyin, kXHC1983) and
writes five tables of three-character entries, one per two-byte GBK code in the
ranges below: the first initial, up to two further distinct initials, blanks
elsewhere. A code without a character or without any reading is three blanks.

GBK also places characters outside the five ranges (lead bytes AA-AF and FE
with trail bytes 40-A0, e.g. 琇 AC4C). Those with a reading go into a sixth,
sorted table of (code, initials), so that every character with a reading has
its initial.

Readings: kMandarin and kXHC1983 (the readings in use today); kHanyuPinyin
only for characters that have neither.

First initial:
  * GB2312 level 1 (B0A1-D7F9) is ordered by pinyin, so the letter of a
    character is the letter of the block it sits in. The blocks are derived
    from the readings: the non-decreasing letter sequence that agrees with the
    most characters' readings. This picks the reading GB2312 itself sorts by,
    e.g. 长 (B3A4) under c although its most frequent reading is zhang.
  * Everywhere else: the first reading (kMandarin's first value when present).
Further initials follow in the order of the readings.

Four-byte characters (GB18030 beyond GBK: rare name characters of the CJK
extensions) get one initial each, that of their first reading, in ranges of
code points (blank: no reading).

Usage: tools/gen_pinyin_table.py [Unihan_Readings.txt.bz2] [output.cpp]
"""

import bz2
import os
import re
import sys
import unicodedata

FIELDS = ("kMandarin", "kHanyuPinyin", "kXHC1983")
LETTERS = "abcdefghijklmnopqrstuvwxyz"
TRAILS_94 = list(range(0xA1, 0xFF))
TRAILS_96 = list(range(0x40, 0x7F)) + list(range(0x80, 0xA1))

# (name, comment, lead bytes, trail bytes, entries)
TABLES = [
    ("Table1", "GB2312 level 1: B0-D7 x A1-FE", range(0xB0, 0xD8), TRAILS_94, 3760),
    ("Table2", "GB2312 level 2: D8-F7 x A1-FE", range(0xD8, 0xF8), TRAILS_94, 3008),
    ("Table3", "GBK/3 upper half: 81-A0 x A1-FE", range(0x81, 0xA1), TRAILS_94, 3008),
    ("Table4", "GBK/3 lower half: 81-A0 x 40-7E, 80-A0", range(0x81, 0xA1), TRAILS_96, 3072),
    ("Table5", "GBK/4: B0-FD x 40-7E, 80-A0", range(0xB0, 0xFE), TRAILS_96, 7488),
]
ENTRIES_PER_LINE = 32
FOUR_BYTE_GAP = 512
FOUR_BYTE_PER_LINE = 100


def read_unihan(path):
    readings = {}
    with bz2.open(path, "rt", encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            code, field, value = line.rstrip("\n").split("\t", 2)
            if field in FIELDS:
                readings.setdefault(chr(int(code[2:], 16)), {})[field] = value
    return readings


def initial(reading):
    bare = "".join(c for c in unicodedata.normalize("NFD", reading) if not unicodedata.combining(c))
    letter = bare[:1].lower()
    return letter if letter in LETTERS else ""


def readings_of(fields, names):
    readings = []
    for name in names:
        if name == "kMandarin":
            readings += fields.get(name, "").split()
        else:
            for group in fields.get(name, "").split():
                readings += group.split(":", 1)[1].split(",")
    return readings


def initials_of(ch, unihan):
    """Distinct initials of the character's readings, the most common first.

    kMandarin and kXHC1983 give the readings in use today; kHanyuPinyin, which
    also lists archaic ones (啊 e, 埃 zhi), only speaks for characters that
    have neither.
    """
    fields = unihan.get(ch)
    if fields is None:
        # Compatibility ideographs carry no readings; their unified form does.
        fields = unihan.get(unicodedata.normalize("NFC", ch), {})
    readings = readings_of(fields, ("kMandarin", "kXHC1983")) or readings_of(fields, ("kHanyuPinyin",))
    result = []
    for r in readings:
        letter = initial(r)
        if letter and letter not in result:
            result.append(letter)
    return result


def character(lead, trail):
    try:
        return bytes([lead, trail]).decode("gbk")
    except UnicodeDecodeError:
        return None


def pinyin_order_letters(candidates):
    """Non-decreasing letters, one per position, agreeing with the most candidate sets."""
    n_letters = len(LETTERS)
    score = [0] * n_letters
    back = []
    for cands in candidates:
        best_prefix = []
        best, arg = -1, 0
        for k in range(n_letters):
            if score[k] > best:
                best, arg = score[k], k
            best_prefix.append((best, arg))
        score = [best_prefix[k][0] + (1 if LETTERS[k] in cands else 0) for k in range(n_letters)]
        back.append([best_prefix[k][1] for k in range(n_letters)])
    k = max(range(n_letters), key=lambda i: score[i])
    letters = [""] * len(candidates)
    for i in range(len(candidates) - 1, -1, -1):
        letters[i] = LETTERS[k]
        k = back[i][k]
    return letters


def build_tables(unihan):
    tables = []
    for index, (name, comment, leads, trails, count) in enumerate(TABLES):
        codes = [(lead, trail) for lead in leads for trail in trails]
        assert len(codes) == count, name
        chars = [character(lead, trail) for lead, trail in codes]
        initials = [initials_of(c, unihan) if c else [] for c in chars]
        if index == 0:
            ordered = pinyin_order_letters([set(i) for i in initials])
            initials = [[ordered[i]] + [x for x in inits if x != ordered[i]] if inits else []
                        for i, inits in enumerate(initials)]
        entries = ["".join(inits[:3]).ljust(3) for inits in initials]
        tables.append((name, comment, leads, len(trails), entries))
    return tables


def build_outside(tables, unihan):
    """Codes outside the five tables whose character has a reading, ascending."""
    inside = {(lead, trail) for _, _, leads, trails, _ in TABLES for lead in leads for trail in trails}
    entries = []
    for lead in range(0x81, 0xFF):
        for trail in list(range(0x40, 0x7F)) + list(range(0x80, 0xFF)):
            if (lead, trail) in inside:
                continue
            ch = character(lead, trail)
            inits = initials_of(ch, unihan) if ch else []
            if inits:
                entries.append(((lead << 8) | trail, "".join(inits[:3]).ljust(3)))
    return entries


def build_four_byte(unihan):
    """Ranges (first code point, initials) of the four-byte characters with a reading."""
    codes = sorted(ord(c) for c in unihan
                   if len(c) == 1 and len(c.encode("gb18030")) == 4 and initials_of(c, unihan))
    ranges = []
    for code in codes:
        # Short gaps are cheaper as blanks than as another range.
        if ranges and code - ranges[-1][1] < FOUR_BYTE_GAP:
            ranges[-1][1] = code
        else:
            ranges.append([code, code])
    return [(first, "".join((initials_of(chr(c), unihan) or [" "])[0] for c in range(first, last + 1)))
            for first, last in ranges]


def write_cpp(tables, outside, four_byte, out_path):
    lines = [
        "// Generated by tools/gen_pinyin_table.py from Unihan_Readings.txt (kMandarin, kHanyuPinyin, kXHC1983).",
        "// Regenerate rather than edit.",
        '#include "PYIndexTable.h"',
        "",
        "namespace PYIndexTable {",
    ]
    for name, comment, leads, per_lead, entries in tables:
        lines.append("")
        lines.append("// " + comment)
        lines.append("const char %s[%sEntries * 3 + 1] =" % (name, name))
        for row, lead in enumerate(leads):
            lines.append("    // %02X" % lead)
            row_entries = entries[row * per_lead:(row + 1) * per_lead]
            for start in range(0, per_lead, ENTRIES_PER_LINE):
                lines.append('    "%s"' % "".join(row_entries[start:start + ENTRIES_PER_LINE]))
        lines[-1] += ";"
    lines.append("")
    lines.append("// Codes outside the five tables with a reading, ascending: code, initials.")
    lines.append("const OutsideEntry Outside[OutsideEntries] = {")
    for start in range(0, len(outside), 6):
        lines.append("    " + " ".join('{0x%04X, "%s"},' % e for e in outside[start:start + 6]))
    lines.append("};")
    lines.append("")
    lines.append("// Four-byte characters by code point: one initial each, a blank without a reading.")
    lines.append("const FourByteRange FourByte[] = {")
    for first, initials in four_byte:
        head = "    {0x%X, %d," % (first, len(initials))
        if len(initials) <= FOUR_BYTE_PER_LINE:
            # One line, as clang-format keeps a short initialiser.
            lines.append('%s "%s"},' % (head, initials))
            continue
        lines.append(head)
        for start in range(0, len(initials), FOUR_BYTE_PER_LINE):
            lines.append('     "%s"' % initials[start:start + FOUR_BYTE_PER_LINE])
        lines[-1] += "},"
    lines.append("};")
    lines.append("const int FourByteRangeCount = %d;" % len(four_byte))
    lines.append("")
    lines.append("} // namespace PYIndexTable")
    with open(out_path, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    source = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode/Unihan_Readings.txt.bz2"
    target = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "..", "src", "shared", "PYIndexTable.cpp")
    unihan = read_unihan(source)
    tables = build_tables(unihan)
    outside = build_outside(tables, unihan)
    four_byte = build_four_byte(unihan)
    write_cpp(tables, outside, four_byte, target)
    header = os.path.join(os.path.dirname(target), "PYIndexTable.h")
    with open(header, encoding="utf-8") as f:
        text = f.read()
    text, n = re.subn(r"constexpr int OutsideEntries = \d+;", "constexpr int OutsideEntries = %d;" % len(outside), text)
    if n != 1:
        raise SystemExit("%s: no OutsideEntries constant to set" % header)
    with open(header, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    filled = sum(1 for t in tables for e in t[4] if e[0] != " ")
    total = sum(len(t[4]) for t in tables)
    print("%s: %d entries, %d with initials, %d outside the tables"
          % (os.path.normpath(target), total, filled, len(outside)))


if __name__ == "__main__":
    main()
