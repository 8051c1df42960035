/*
 * Drives one card reader through four C entry points resolved from libtermb.so in the
 * application's Lib/HSDLL/ directory. The constructor makes that directory current, loads the
 * library and keeps the entry points only when all four resolved. A read clears the previous
 * output files and calls the read entry point. It then converts zp.bmp into the application
 * directory's zp.jpg, and GetIDCardInfo parses wz.txt's eight lines into the card record.
 */
#include "HSICCardFunction.h"

#include "CardInfo.h"
#include "CardText.h"
#include "FileOper.h"
#include "Gbk.h"
#include "ImgOper.h"

#include <QDir>
#include <QFile>

namespace {
// Prefix of the failure log lines, followed by a file and its error, a line count, or a field
// name.
const QString ReadFailed = QStringLiteral("获取二代证读卡信息失败,函数GetIDCardInfo中错误:");
// Order of the lines in wz.txt: name, sex, nation, birth, address, number, issuing authority,
// validity.
constexpr int TextLines = 8;
} // namespace

THSICCardFunction::THSICCardFunction(int /*port*/, const TReaderEnv& env)
    : TIdCard(env), m_libDir(m_appDir + QStringLiteral("Lib/HSDLL/"))
{
    // The working directory is process-wide, so this affects every relative path in the program
    // from here on.
    QDir::setCurrent(m_libDir);
    const QString failure = QStringLiteral("获取华视读卡接口函数地址失败,错误原因:");
    // On a failed load every entry point stays null, so each operation answers 0.
    if (!LoadVendorLibrary(m_libDir + QStringLiteral("libtermb.so"), failure))
        return;
    QStringList missing;
    // Each lookup runs even after one fails, so a single log line can name every absent entry
    // point.
    auto initComm = Resolve<InitCommFn>("CVR_InitComm", missing);
    auto authenticate = Resolve<AuthenticateFn>("CVR_Authenticate", missing);
    auto readContent = Resolve<ReadContentFn>("CVR_Read_Content", missing);
    auto closeComm = Resolve<CloseCommFn>("CVR_CloseComm", missing);
    if (!AllResolved(missing, failure))
        return;
    // The members are set only when all four resolved: a reader has either every entry point or
    // none.
    m_initComm = initComm;
    m_authenticate = authenticate;
    m_readContent = readContent;
    m_closeComm = closeComm;
}

int THSICCardFunction::OpenPort(int port, int /*baud*/)
{
    return m_initComm ? m_initComm(port) : 0;
}

int THSICCardFunction::FindCard(int /*port*/)
{
    return m_authenticate ? m_authenticate() : 0;
}

int THSICCardFunction::ClosePort(int /*port*/)
{
    return m_closeComm ? m_closeComm() : 0;
}

int THSICCardFunction::ReadCard(int /*port*/, TCardInfo& card)
{
    if (!m_readContent)
        return 0;
    // The library writes its files only when it read a card: whatever the
    // previous card left behind must be gone, or it would pass for this one.
    for (const QString& stale : {m_libDir + QStringLiteral("wz.txt"), m_libDir + QStringLiteral("zp.bmp"),
                                 m_appDir + QStringLiteral("zp.jpg")}) {
        QFile file(stale);
        if (file.exists() && !file.remove()) {
            TFileOper::WriteLog(ReadFailed + stale + QLatin1Char(' ') + file.errorString());
            return 0;
        }
    }
    // Any answer but 1 means no card; the stale files are already gone, so nothing old can be
    // parsed.
    if (m_readContent(4) != 1)
        return 0;
    // The result of the conversion is not checked; a missing zp.jpg only leaves PhotoData empty in
    // TakePhoto.
    TImgOper::bmptojpg(m_libDir + QStringLiteral("zp.bmp"), m_appDir + QStringLiteral("zp.jpg"));
    return GetIDCardInfo(card) ? 1 : 0;
}

bool THSICCardFunction::GetIDCardInfo(TCardInfo& card)
{
    QFile file(m_libDir + QStringLiteral("wz.txt"));
    if (!file.open(QIODevice::ReadOnly)) {
        TFileOper::WriteLog(ReadFailed + file.fileName() + QLatin1Char(' ') + file.errorString());
        return false;
    }
    QString text = Gbk::decode(file.readAll());
    file.close();
    // CRLF is replaced before a lone CR so that it becomes one break, not two. One trailing break
    // is dropped, so eight lines ending in "\n" split into 8 items, not 9.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    QStringList lines = text.split(QLatin1Char('\n'));
    // Exactly its eight items: a line break inside one would move every later value up.
    if (lines.size() != TextLines) {
        TFileOper::WriteLog(ReadFailed +
                            QStringLiteral("wz.txt holds %1 lines, %2 expected").arg(lines.size()).arg(TextLines));
        return false;
    }
    for (QString& line : lines)
        line = line.trimmed();
    // Both checks run before card is written, so a rejected read leaves the record unchanged.
    if (!AcceptCardFields({{QStringLiteral("姓名"), lines[0]},
                           {QStringLiteral("性别"), lines[1]},
                           {QStringLiteral("民族"), lines[2]},
                           {QStringLiteral("出生"), lines[3]},
                           {QStringLiteral("住址"), lines[4]},
                           {QStringLiteral("公民身份号码"), lines[5]},
                           {QStringLiteral("签发机关"), lines[6]},
                           {QStringLiteral("有效期限"), lines[7]}},
                          ReadFailed))
        return false;

    const QString number = lines[5];
    if (!AcceptCardNumber(number))
        return false;
    card.Name = lines[0];
    card.Sex = CardText::SexText(lines[1]);
    card.Nation = CardText::NationText(lines[2]);
    card.BirthDay = CardText::BirthText(lines[3]);
    card.Address = lines[4];
    card.IDCardNo = number;
    card.RegionCode = number.left(6);
    TakeRegionName(card);
    card.Department = lines[6];
    CardText::SplitValidity(lines[7], card.ValidStart, card.ValidEnd);
    TakePhoto(card);
    // wz.txt is removed only on success; after a failure the next ReadCard removes it.
    file.remove();
    return true;
}
