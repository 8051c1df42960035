/*
 * Fetches the system configuration from the configuration service and stores it in T_SysConfig.
 * TConfigInfo builds the service address and an encoded header from the installation values.
 * Func_GetSysConfigInfo asks for the items changed since the last configuration time and checks
 * the result code. storeItems then checks, re-encodes and writes every item in one transaction.
 * After the commit, items S0007 and S0025 are also copied into INI files. AddSysConfigInfo and
 * UpdateSysConfigInfo write a single item without a transaction.
 */
#include "ConfigInfoLib.h"

#include "ConfigDataModule.h"
#include "DbSession.h"
#include "DesCipher.h"
#include "FileOper.h"
#include "Gbk.h"
#include "StrOper.h"
#include "SysOper.h"

#include <QFileInfo>

namespace {
const QString FetchFailed = QStringLiteral("获取系统配置信息失败,TConfigInfo->Func_GetSysConfigInfo中错误:");
const QString WriteFailed = QStringLiteral("添加系统配置项时失败,TConfigInfo->AddSysConfigInfo中错误:");
const QString PhoneFailed = QStringLiteral("修改Config.ini中客服电话信息失败,TConfigInfo->ModifyCustomerPhone中错误:");
const QString RepairUrlFailed =
    QStringLiteral("修改RepairConfig.ini中软件报修页面地址信息失败,TConfigInfo->ModifyRepairURL中错误:");
const QString SuccessCode = QStringLiteral("1110");
const QString LastFetchItem = QStringLiteral("00000");
const QString SysInfo = QStringLiteral("SysInfo");
// Column widths of T_SysConfig: longer values would be refused by the server, not stored.
constexpr int MaxItemIdLength = 10;
constexpr int MaxOperTimeLength = 14;

// Known result codes get their own log text. Any other code is logged with the code itself
// appended.
QString resultLogText(const QString& code)
{
    if (code == QLatin1String("4001"))
        return QStringLiteral("没有要更新的配置项");
    if (code == QLatin1String("4002"))
        return QStringLiteral("未找到配置更新记录,无法更新系统配置");
    if (code == QLatin1String("4003"))
        return QStringLiteral("未找到默认配置项,无法更新系统配置");
    if (code == QLatin1String("1000"))
        return QStringLiteral("获取系统配置信息失败,企业已停用");
    if (code == QLatin1String("1004"))
        return QStringLiteral("获取系统配置信息失败,企业状态未知");
    if (code == QLatin1String("1003"))
        return QStringLiteral("获取系统配置信息失败,企业不存在");
    if (code == QLatin1String("1111"))
        return QStringLiteral("验证企业信息时失败,不能获取配置信息");
    if (code == QLatin1String("0001"))
        return QStringLiteral("解密表头错误,不能获取配置信息");
    return QStringLiteral("获取系统配置信息失败,返回值:") + code;
}

// Strips the line breaks, spaces and tabs that wrapped Base64 may hold, because decoding aborts on
// any byte outside the alphabet. toLatin1 turns a non-Latin-1 character into '?', which then fails
// decoding.
QByteArray compactBase64(const QString& text)
{
    QByteArray compact = text.toLatin1();
    compact.removeIf([](char c) { return c == '\r' || c == '\n' || c == ' ' || c == '\t'; });
    return compact;
}

// Base64 of GBK text; unlike TStrOper::Base64Decode it tells a broken text from an empty one.
bool decodeBase64(const QString& text, QString& value)
{
    // Empty text decodes to empty bytes and counts as valid, giving an empty value.
    auto decoded = QByteArray::fromBase64Encoding(compactBase64(text), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    value = Gbk::decode(*decoded);
    return true;
}

bool hasLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

// An item as it goes into T_SysConfig.
struct StoredItem
{
    QString itemId;
    QString value;
    QString memo;
    QString operTime;
};

// An item passes only if its trimmed identifier has 1 to 10 characters, its value and memo both
// decode, and its trimmed time has at most 14 characters (an empty time is allowed). For example,
// " S0007 " becomes "S0007", while an 11-character identifier is refused. The error text quotes
// the untrimmed field.
bool prepareItem(const SysConfigInfo& item, StoredItem& stored, QString& error)
{
    stored.itemId = item.F_ITEMID.trimmed();
    if (stored.itemId.isEmpty() || stored.itemId.size() > MaxItemIdLength) {
        error = QStringLiteral("配置项编号无效:") + item.F_ITEMID;
        return false;
    }
    QString value;
    QString memo;
    if (!decodeBase64(item.F_ITEMVALUE.trimmed(), value) || !decodeBase64(item.F_ITEMMEMO.trimmed(), memo)) {
        error = QStringLiteral("配置项") + stored.itemId + QStringLiteral("的值或说明不是有效的base64文本");
        return false;
    }
    stored.operTime = item.F_OPERTIME.trimmed();
    if (stored.operTime.size() > MaxOperTimeLength) {
        error = QStringLiteral("配置项") + stored.itemId + QStringLiteral("的修改时间无效:") + item.F_OPERTIME;
        return false;
    }
    try {
        // Each item in the stored form the configuration store reads it back in.
        stored.value = TDM_Config::EncodeItemValue(stored.itemId, value);
        stored.memo = ZorvdesLib::EncryptTextHex(memo).trimmed();
    } catch (const DesError& e) {
        error = QStringLiteral("配置项") + stored.itemId + QStringLiteral("无法加密:") + e.text();
        return false;
    }
    return true;
}

bool writeStored(SqlCall& call, const StoredItem& stored, bool add, QString& error)
{
    bool ok = false;
    // A new row always gets F_ItemType "1". An update leaves F_ItemType as it was.
    if (add) {
        ok = call.exec(QStringLiteral("Insert Into T_SysConfig(F_ItemId,F_ItemValue,F_ItemMemo,F_ItemType,F_OperTime)"
                                      "Values(:F_ItemId,:F_ItemValue,:F_ItemMemo,:F_ItemType,:F_OperTime)"),
                       QVariantMap{{QStringLiteral("F_ItemId"), stored.itemId},
                                   {QStringLiteral("F_ItemValue"), stored.value},
                                   {QStringLiteral("F_ItemMemo"), stored.memo},
                                   {QStringLiteral("F_ItemType"), QStringLiteral("1")},
                                   {QStringLiteral("F_OperTime"), stored.operTime}});
    } else {
        ok = call.exec(QStringLiteral("Update T_SysConfig Set F_ItemValue=:F_ItemValue,F_ItemMemo=:F_ItemMemo,"
                                      "F_OperTime=:F_OperTime Where F_ItemId=:F_ItemId"),
                       QVariantMap{{QStringLiteral("F_ItemId"), stored.itemId},
                                   {QStringLiteral("F_ItemValue"), stored.value},
                                   {QStringLiteral("F_ItemMemo"), stored.memo},
                                   {QStringLiteral("F_OperTime"), stored.operTime}});
    }
    if (!ok)
        error = call.errorText();
    return ok;
}

QString writtenText(const QString& itemId, bool added)
{
    return QStringLiteral("编号为【") + itemId +
           (added ? QStringLiteral("】的配置项添加成功") : QStringLiteral("】的配置项更新成功"));
}

QString repairIniPath()
{
    return TSysOper::GetAppPath() + QStringLiteral("RepairConfig/RepairConfig.ini");
}

// The key is written into section "SysInfo" of the given file.
bool writeIni(const QString& path, const QString& key, const QString& value, QString& error)
{
    if (TFileOper::WriteIniFile(path, SysInfo, key, value))
        return true;
    error = QStringLiteral("无法写入") + path;
    return false;
}
} // namespace

// Missing data modules give default install values and an empty last configuration time.
TConfigInfo::TConfigInfo()
    : TConfigInfo(DM_Main ? DM_Main->InstallInfo : TInstallInfo(), DM_Config ? DM_Config->LastConfigTime : QString())
{
}

TConfigInfo::TConfigInfo(const TInstallInfo& install, const QString& lastConfigTime)
    : m_service(QUrl(ServiceAddress(install))), m_lastConfigTime(lastConfigTime)
{
    m_service.setConnectTimeout(ConnectTimeout);
    m_service.setHeader(MakeHeader(install));
}

QString TConfigInfo::ServiceAddress(const TInstallInfo& install)
{
    const QString port = install.ConfigServicePort.trimmed();
    return QStringLiteral("http://") + install.ConfigServiceHost.trimmed() +
           (port.isEmpty() ? QString() : QLatin1Char(':') + port) + QLatin1Char('/') +
           install.ConfigServicePath.trimmed();
}

// The three identifiers go through EncodeHeaderStr, while the company type is only Base64-encoded
// and trimmed.
ConfigServiceHeader TConfigInfo::MakeHeader(const TInstallInfo& install)
{
    ConfigServiceHeader header;
    header.F_CUSTOMERID = TStrOper::EncodeHeaderStr(install.CompanyNum);
    header.F_COMPANYID = TStrOper::EncodeHeaderStr(install.CompanyId);
    header.F_SOFTDOGID = TStrOper::EncodeHeaderStr(install.InstallId);
    header.F_COMPANYTYPE = TStrOper::Base64Encode(install.CompanyType).trimmed();
    return header;
}

bool TConfigInfo::Func_GetSysConfigInfo()
{
    ConfigResultInfo result;
    QString error;
    if (!m_service.Func_GetSysConfigInfo(m_lastConfigTime, result, error)) {
        TFileOper::WriteLog(FetchFailed + error);
        return false;
    }
    const QString code = result.F_OPERRESULT.trimmed();
    // Any code but SuccessCode is logged through resultLogText, and nothing is stored.
    if (code != SuccessCode) {
        TFileOper::WriteLog(resultLogText(code));
        return false;
    }
    // A successful answer with no items also counts as a failure.
    if (result.F_CONFIGLIST.isEmpty()) {
        TFileOper::WriteLog(QStringLiteral("未获取到系统配置信息"));
        return false;
    }
    return storeItems(result.F_CONFIGLIST);
}

// Every valid item, in one transaction. The service's last-fetch time ("00000") comes as one
// of the items: it is left out while any item is invalid, so that the next fetch asks for
// the invalid one again while the valid ones are already in force.
bool TConfigInfo::storeItems(const ArrayOfSysConfigInfo& items)
{
    // stored and valid are filled together, so index i in both refers to the same item. That is
    // why entries are removed from both in pairs.
    QList<StoredItem> stored;
    QList<const SysConfigInfo*> valid;
    bool allValid = true;
    QString error;
    // An invalid item is logged and skipped, so the remaining ones can still be stored.
    for (const SysConfigInfo& item : items) {
        StoredItem s;
        if (!prepareItem(item, s, error)) {
            TFileOper::WriteLog(FetchFailed + error);
            allValid = false;
            continue;
        }
        stored.append(s);
        valid.append(&item);
    }
    if (!allValid) {
        // Walks backwards so that removeAt never shifts an entry not yet visited. Every "00000"
        // entry is removed.
        for (qsizetype i = stored.size() - 1; i >= 0; --i) {
            if (stored.at(i).itemId == LastFetchItem) {
                stored.removeAt(i);
                valid.removeAt(i);
            }
        }
        TFileOper::WriteLog(FetchFailed + QStringLiteral("有无效的配置项,未更新上次获取时间,下次启动时重新获取"));
    }
    // With no valid item left, no transaction is opened.
    if (stored.isEmpty())
        return false;

    // Declared first so that it goes last: a statement that failed inside the transaction is
    // released only after the rollback, when the server accepts commands again.
    SqlCall call;
    DbTransaction transaction;
    if (!transaction.isActive()) {
        TFileOper::WriteLog(WriteFailed + transaction.errorText());
        return false;
    }
    QStringList written;
    for (const StoredItem& s : stored) {
        // Each item is inserted when its identifier is absent and updated when present.
        const bool add = !ExistsConfigInfo(s.itemId);
        if (!writeStored(call, s, add, error)) {
            TFileOper::WriteLog(WriteFailed + error);
            return false;
        }
        // Success lines are collected and logged only after the commit, so a rolled-back write
        // logs no success.
        written << writtenText(s.itemId, add);
    }
    if (!transaction.commit()) {
        TFileOper::WriteLog(WriteFailed + transaction.errorText());
        return false;
    }
    for (const QString& line : std::as_const(written))
        TFileOper::WriteLog(line);

    // The INI copies use the service's Base64 value, not the encrypted stored one. They run only
    // after the commit, and their failures are logged without changing the result.
    for (const SysConfigInfo* item : std::as_const(valid)) {
        const QString itemId = item->F_ITEMID.trimmed();
        if (itemId == QLatin1String("S0007"))
            ModifyCustomerPhone(item->F_ITEMVALUE);
        else if (itemId == QLatin1String("S0025"))
            ModifyRepairURL(item->F_ITEMVALUE);
    }
    return true;
}

bool TConfigInfo::ExistsConfigInfo(const QString& itemId)
{
    return TDM_Config::ExistsConfigInfo(itemId);
}

// Uses its own statement and no transaction, unlike storeItems.
bool TConfigInfo::writeItem(const SysConfigInfo& item, bool add, QString& error)
{
    StoredItem stored;
    SqlCall call;
    return prepareItem(item, stored, error) && writeStored(call, stored, add, error);
}

bool TConfigInfo::AddSysConfigInfo(const SysConfigInfo& item)
{
    QString error;
    if (!writeItem(item, true, error)) {
        TFileOper::WriteLog(WriteFailed + error);
        return false;
    }
    TFileOper::WriteLog(writtenText(item.F_ITEMID.trimmed(), true));
    return true;
}

bool TConfigInfo::UpdateSysConfigInfo(const SysConfigInfo& item)
{
    QString error;
    if (!writeItem(item, false, error)) {
        TFileOper::WriteLog(WriteFailed + error);
        return false;
    }
    TFileOper::WriteLog(writtenText(item.F_ITEMID.trimmed(), false));
    return true;
}

void TConfigInfo::ModifyCustomerPhone(const QString& value)
{
    QString phone;
    if (!decodeBase64(value.trimmed(), phone)) {
        TFileOper::WriteLog(PhoneFailed + QStringLiteral("客服电话不是有效的base64文本"));
        return;
    }
    // A line break would start a new line of the INI file: another key or section.
    if (hasLineBreak(phone)) {
        TFileOper::WriteLog(PhoneFailed + QStringLiteral("客服电话中含有换行符"));
        return;
    }
    QString error;
    // Config.ini is written first. RepairConfig.ini is written only when it exists and the first
    // write succeeded. Either failure is logged once, with the path that failed.
    if (!writeIni(TDM_Main::ConfigIniPath(), QStringLiteral("CompanyTel"), phone, error) ||
        (QFileInfo::exists(repairIniPath()) && !writeIni(repairIniPath(), QStringLiteral("CompanyTel"), phone, error)))
        TFileOper::WriteLog(PhoneFailed + error);
}

void TConfigInfo::ModifyRepairURL(const QString& value)
{
    // Base64 may come in lines; the INI file keeps it on one.
    QString url = value.trimmed();
    url.removeIf([](QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); });
    QString error;
    // The value is written still Base64-encoded, unlike the phone number. No existence check is
    // made on the file first.
    if (!writeIni(repairIniPath(), QStringLiteral("RepairURL"), url, error))
        TFileOper::WriteLog(RepairUrlFailed + error);
}
