#include "PYIndexUnit.h"

#include "PYIndexTable.h"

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

QByteArray PYIndexUnit::GetPyIndexChar(const QByteArray& character, bool firstOnly)
{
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
    for (qsizetype i = 0; i < gbkText.size(); ++i) {
        if (uchar(gbkText[i]) < 0x80) {
            result.append(gbkText[i]);
            continue;
        }
        result.append(GetPyIndexChar(gbkText.mid(i, 2), true));
        ++i;
    }
    return result;
}
