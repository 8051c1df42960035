#pragma once

#include <QByteArray>
#include <QString>

// The system's texts and files are GBK; inside the programs they are QString. The bytes are
// GB18030, GBK's superset: every GBK character keeps its two bytes, and the characters GBK
// lacks (rare name characters, other scripts) get four instead of turning into "?".
namespace Gbk {
QByteArray encode(const QString& text);
QString decode(const QByteArray& bytes);
// A plain-text file from either world: UTF-8 when the bytes are valid UTF-8 (a byte-order mark
// dropped), GB18030 otherwise, as the station's own files are written.
QString decodeText(const QByteArray& bytes);
// False when the text holds what no encoding can carry (half of a surrogate pair); such a
// value is refused, never stored with a substitute.
bool canEncode(const QString& text);
// The length in bytes of the character starting at bytes[i]: 1, 2 or 4.
int charLength(const QByteArray& bytes, qsizetype i);
} // namespace Gbk
