#pragma once

#include <QByteArray>

// Pinyin initials of GBK text, from the five-table layout in PYIndexTable.cpp.
namespace PYIndexUnit {
// A two-byte GBK character → its initial (firstOnly) or all of its initials;
// a character outside the tables comes back unchanged.
QByteArray GetPyIndexChar(const QByteArray& character, bool firstOnly);
// Bytes below 0x80 are copied; every two-byte character becomes its initial.
QByteArray GetPyIndexStr(const QByteArray& gbkText);
} // namespace PYIndexUnit
