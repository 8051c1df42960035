#pragma once

#include <QByteArray>

// Pinyin initials of GBK text, from the five-table layout in PYIndexTable.cpp.
namespace PYIndexUnit {
// A two-byte GBK character → its initial (firstOnly) or all of its initials; a four-byte
// GB18030 character → the initial of its first reading; a character without a known
// reading comes back unchanged.
QByteArray GetPyIndexChar(const QByteArray& character, bool firstOnly);
// Bytes below 0x80 are copied; every two- or four-byte character becomes its initial.
QByteArray GetPyIndexStr(const QByteArray& gbkText);
} // namespace PYIndexUnit
