/*
 * Base for the vendor readers. It owns the vendor QLibrary and counts, per library file, the
 * readers holding it, so that only the last one unloads it. Concrete readers call its helpers
 * after parsing a card: the number and field checks, the region name lookup and the photo load.
 * Create picks the concrete reader from the model string.
 */
#include "IdCard.h"

#include "CardInfo.h"
#include "CardText.h"
#include "FileOper.h"
#include "HSICCardFunction.h"
#include "IDCardCheck.h"
#include "StrOper.h"
#include "SysOper.h"
#include "XZXIDCardFunction.h"

#include <QFile>
#include <QHash>
#include <QMutex>

namespace {
// Readers of one library file alive at once. Qt unloads a file as soon as one
// of several QLibrary objects holding it unloads, so the last reader does it.
QMutex libraryUsersMutex;
QHash<QString, int>& libraryUsers()
{
    // Constructed on first use, so the map exists whenever a reader first loads a library.
    static QHash<QString, int> users;
    return users;
}
} // namespace

TIdCard::TIdCard(const TReaderEnv& env)
    : m_appDir(env.AppDir.isEmpty() ? TSysOper::GetAppPath() : env.AppDir), m_regionName(env.RegionName)
{
}

TIdCard::~TIdCard()
{
    // A reader whose load failed never counted itself, so it must not count down.
    if (!m_libraryLoaded)
        return;
    QMutexLocker lock(&libraryUsersMutex);
    // The counter is keyed by the library's file name, as set by LoadVendorLibrary. At zero the
    // entry is erased, so a later load starts again from 1.
    if (--libraryUsers()[m_library.fileName()] == 0) {
        libraryUsers().remove(m_library.fileName());
        m_library.unload();
    }
}

bool TIdCard::LoadVendorLibrary(const QString& file, const QString& failureText)
{
    m_library.setFileName(file);
    if (!m_library.load()) {
        TFileOper::WriteLog(failureText + m_library.errorString());
        return false;
    }
    QMutexLocker lock(&libraryUsersMutex);
    // The count is raised only after a successful load, under the same mutex as the destructor.
    ++libraryUsers()[m_library.fileName()];
    m_libraryLoaded = true;
    return true;
}

bool TIdCard::AllResolved(const QStringList& missing, const QString& failureText) const
{
    if (missing.isEmpty())
        return true;
    TFileOper::WriteLog(failureText + m_library.fileName() + QStringLiteral(" lacks ") +
                        missing.join(QStringLiteral(", ")));
    return false;
}

std::unique_ptr<TIdCard> TIdCard::Create(const QString& readerModel, int port, const TReaderEnv& env)
{
    if (readerModel == QLatin1String("1"))
        return std::make_unique<THSICCardFunction>(port, env);
    if (readerModel == QLatin1String("3"))
        return std::make_unique<TXZXIDCardFunction>(port, env);
    return nullptr;
}

bool TIdCard::AcceptCardNumber(const QString& number)
{
    if (number.isEmpty()) {
        TFileOper::WriteLog(QStringLiteral("读卡身份证号为空,数据不完整!不能入库!"));
        return false;
    }
    // The empty case is handled first, so back() below always has a character.
    if (number.size() != 18) {
        TFileOper::WriteLog(QStringLiteral("读卡身份证号长度不正确!不能入库!身份证号:") +
                            TIDCardCheck::MaskedNumber(number));
        return false;
    }
    const bool digits = CardText::IsDigits(QStringView(number).left(17));
    const QChar last = number.back().toUpper();
    // The first 17 characters must be digits, and the last must be a digit or X in either case.
    if (!TStrOper::CheckIDCardChars(number) || !digits || !(last.isDigit() || last == QLatin1Char('X'))) {
        TFileOper::WriteLog(QStringLiteral("读卡身份证号不正确,有非法字符!不能入库!身份证号:") +
                            TIDCardCheck::MaskedNumber(number));
        return false;
    }
    return true;
}

bool TIdCard::AcceptCardFields(const QList<std::pair<QString, QString>>& namedFields, const QString& failureText)
{
    // Stops at the first field with a control character and logs that field with its characters
    // made visible.
    for (const auto& [name, value] : namedFields) {
        if (TStrOper::HasControlChar(value)) {
            TFileOper::WriteLog(failureText + name + QStringLiteral("含有控制字符,不能入库!内容:") +
                                TStrOper::ShowControlChars(value));
            return false;
        }
    }
    return true;
}

void TIdCard::TakeRegionName(TCardInfo& card) const
{
    // With no callback, the conditional yields an optional holding an empty string, so the region
    // counts as known with no name. Only a callback answering no value sets RegionUnknown.
    const std::optional<QString> name = m_regionName ? m_regionName(card.RegionCode) : QString();
    card.RegionName = name.value_or(QString());
    card.RegionUnknown = !name;
}

void TIdCard::TakePhoto(TCardInfo& card) const
{
    card.PhotoFile = m_appDir + QStringLiteral("zp.jpg");
    QFile photo(card.PhotoFile);
    // PhotoFile is set even when the file cannot be opened; PhotoData is then empty.
    card.PhotoData = photo.open(QIODevice::ReadOnly) ? photo.readAll() : QByteArray();
}
