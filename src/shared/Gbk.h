#pragma once

#include <QByteArray>
#include <QString>

// The system's texts and files are GBK; inside the programs they are QString.
namespace Gbk {
QByteArray encode(const QString& text);
QString decode(const QByteArray& bytes);
} // namespace Gbk
