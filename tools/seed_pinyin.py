"""Upper-case pinyin initials for the names in the seed data.

The readings come from Unihan, read as the GBK table generator reads them; a
character's initial is that of its first reading (kMandarin, else kXHC1983,
else kHanyuPinyin). Place and ethnic-group names often use a character's less common
reading (长沙 chang, 重庆 chong, 西藏 zang, 番禺 pan), so the names in the code
and region lists go through NAME_READINGS first: whole words there win over
the per-character readings.
"""

import os
import sys
import unicodedata

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_pinyin_table import read_unihan  # noqa: E402

UNIHAN_READINGS = "/usr/share/unicode/Unihan_Readings.txt.bz2"
# Order in which a character's first reading is taken.
FIELDS = ("kMandarin", "kXHC1983", "kHanyuPinyin")

# Words of region, ethnic-group and country names whose reading differs from the first
# reading of their characters. Longer words are matched first.
NAME_READINGS = {
    "长子": "ZZ",  # 长子县 zhangzi
    "长": "C",  # 长沙, 长春, 长治, 长宁 ... chang
    "藏": "Z",  # 西藏, 藏族 zang
    "重庆": "CQ",
    "厦门": "XM",
    "番禺": "PY",
    "铅山": "YS",
    "单县": "SX",
    "蔚县": "YX",
    "尉犁": "YL",
    "东阿": "DE",
    "涡阳": "GY",
    "枞阳": "ZY",
    "荥经": "YJ",
    "浚县": "XX",
    "犍为": "QW",
    "筠连": "JL",
    "乐清": "YQ",
    "洪洞": "HT",
    "秘鲁": "BL",
}

_readings = None


def _first_reading(fields):
    for name in FIELDS:
        value = fields.get(name)
        if not value:
            continue
        first = value.split()[0]
        if name != "kMandarin":
            first = first.split(":", 1)[1].split(",")[0]
        return first
    return ""


def char_initial(ch):
    """Upper-case initial of one character: letters and digits stay, Han characters give
    the initial of their first reading, anything else gives an empty text."""
    global _readings
    if ch.isascii():
        return ch.upper() if ch.isalnum() else ""
    if _readings is None:
        _readings = read_unihan(UNIHAN_READINGS)
    fields = _readings.get(ch) or _readings.get(unicodedata.normalize("NFC", ch), {})
    bare = "".join(c for c in unicodedata.normalize("NFD", _first_reading(fields)) if not unicodedata.combining(c))
    return bare[:1].upper() if bare[:1].isalpha() else ""


def name_initials(name):
    """Initials of a name, with the word readings of NAME_READINGS taking precedence."""
    words = sorted(NAME_READINGS, key=len, reverse=True)
    out = []
    i = 0
    while i < len(name):
        for word in words:
            if name.startswith(word, i):
                out.append(NAME_READINGS[word])
                i += len(word)
                break
        else:
            out.append(char_initial(name[i]))
            i += 1
    return "".join(out)
