#include "PYIndexUnit.h"

#include "Gbk.h"
#include "PYIndexTable.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <cstring>

namespace {

// The entry of a two-byte code, or nullptr when no table has one.
const char* entryOf(unsigned char lead, unsigned char trail)
{
    const bool trail94 = trail >= 0xA1 && trail <= 0xFE;
    const bool trail96 = trail >= 0x40 && trail <= 0xA0 && trail != 0x7F;
    // The trail byte 7F is not used, so the indexes close up after it.
    const int index96 = trail96 ? trail - 0x40 - (trail >= 0x80 ? 1 : 0) : 0;

    if (trail94 && lead >= 0xB0 && lead <= 0xD7)
        return PYIndexTable::Table1 + 3 * ((lead - 0xB0) * 94 + (trail - 0xA1));
    if (trail94 && lead >= 0xD8 && lead <= 0xF7)
        return PYIndexTable::Table2 + 3 * ((lead - 0xD8) * 94 + (trail - 0xA1));
    if (trail94 && lead >= 0x81 && lead <= 0xA0)
        return PYIndexTable::Table3 + 3 * ((lead - 0x81) * 94 + (trail - 0xA1));
    if (trail96 && lead >= 0x81 && lead <= 0xA0)
        return PYIndexTable::Table4 + 3 * ((lead - 0x81) * 96 + index96);
    if (trail96 && lead >= 0xB0 && lead <= 0xFD)
        return PYIndexTable::Table5 + 3 * ((lead - 0xB0) * 96 + index96);
    // Characters that GBK places outside the five tables.
    const unsigned short code = (lead << 8) | trail;
    const PYIndexTable::OutsideEntry* end = PYIndexTable::Outside + PYIndexTable::OutsideEntries;
    const PYIndexTable::OutsideEntry* found = std::lower_bound(
        PYIndexTable::Outside, end, code,
        [](const PYIndexTable::OutsideEntry& entry, unsigned short wanted) { return entry.code < wanted; });
    return found != end && found->code == code ? found->initials : nullptr;
}

} // namespace

int PYIndexTable::EntryCount()
{
    return int(std::strlen(Table1) + std::strlen(Table2) + std::strlen(Table3) + std::strlen(Table4) +
               std::strlen(Table5)) /
           3;
}

namespace {
// The initial of a four-byte character, or 0 when it has no known reading.
char fourByteInitial(const QByteArray& character)
{
    const QList<uint> codes = Gbk::decode(character).toUcs4();
    if (codes.size() != 1)
        return 0;
    const char32_t code = codes.first();
    for (int i = 0; i < PYIndexTable::FourByteRangeCount; ++i) {
        const PYIndexTable::FourByteRange& range = PYIndexTable::FourByte[i];
        if (code >= range.first && code < range.first + char32_t(range.count))
            return range.initials[code - range.first] == ' ' ? 0 : range.initials[code - range.first];
    }
    return 0;
}
} // namespace

QByteArray PYIndexUnit::GetPyIndexChar(const QByteArray& character, bool firstOnly)
{
    if (character.size() == 4) {
        const char initial = fourByteInitial(character);
        return initial ? QByteArray(1, initial) : character;
    }
    if (character.size() != 2)
        return character;
    const char* entry = entryOf(uchar(character[0]), uchar(character[1]));
    // A code without a known reading keeps its character rather than turning into a blank.
    if (!entry || entry[0] == ' ')
        return character;
    if (firstOnly)
        return QByteArray(entry, 1);
    QByteArray initials(entry, 3);
    while (initials.endsWith(' '))
        initials.chop(1);
    return initials;
}

QByteArray PYIndexUnit::GetPyIndexStr(const QByteArray& gbkText)
{
    QByteArray result;
    result.reserve(gbkText.size());
    for (qsizetype i = 0; i < gbkText.size();) {
        const int length = Gbk::charLength(gbkText, i);
        const QByteArray character = gbkText.mid(i, length);
        result.append(length == 1 ? character : GetPyIndexChar(character, true));
        i += length;
    }
    return result;
}
