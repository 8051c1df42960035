// Installation steps for the station's own text files: the import's header names and the
// demo gate list. A home's existing files stay.
#include "Gbk.h"
#include "HomeInstaller.h"

#include <QFile>
#include <QFileInfo>

namespace {
// Writes the text, encoded by Gbk::encode, only when nothing exists at the path yet, so a rerun
// keeps an installation's own file and still counts as success. The path is the home and the
// relative path joined by plain concatenation, so options.home must end with a separator. A failed
// open or a short write leaves the reason in context.error.
bool writeOnce(InitContext& context, const QString& relative, const QString& text)
{
    const QString path = context.options.home + relative;
    if (QFileInfo::exists(path))
        return true;
    const QByteArray bytes = Gbk::encode(text);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
        return true;
    context.error = QStringLiteral("无法写入") + path + QLatin1Char(':') + file.errorString();
    return false;
}

bool writeExcelConfig(InitContext& context)
{
    // One "ColN=header" line per import column, with CRLF line ends.
    return writeOnce(context, QStringLiteral("Config/ExcelConfig.ini"),
                     QStringLiteral("[ColumnName]\r\nCol1=人员类别\r\nCol2=姓名\r\nCol3=性别\r\nCol4=身份证号码\r\n"
                                    "Col5=户籍地址\r\nCol6=现住地址\r\nCol7=情况\r\nCol8=备注\r\n"));
}

bool writeDemoGates(InitContext& context)
{
    // One "number-name" line per gate, with CRLF line ends.
    return writeOnce(context, QStringLiteral("Config/ZJList.txt"),
                     QStringLiteral("01-东门一号闸机\r\n02-东门二号闸机\r\n03-西门闸机\r\n"));
}

const InitStepRegistration excelConfigStep({QStringLiteral("excel-config"), 18, false, {}, {}, {}, writeExcelConfig});
const InitStepRegistration demoGatesStep({QStringLiteral("demo-gates"), 72, true, {}, {}, {}, writeDemoGates});
} // namespace
