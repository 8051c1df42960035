/*
 * Keeps the table T_LKRY_JBXX through SqlCall on the connection named at construction, and keeps
 * the category list as a GBK text file that the constructor reads and Func_SavePersonTypes writes
 * back. Func_AddBlankInfo and Func_ModifyBlankInfo take their named values from infoValues, which
 * stamps the current time and operator. Entry numbers are a 21-character prefix of terminal number
 * and today's date followed by a 7-digit counter. NewBlankId finds today's highest number, and
 * NextBlankId raises the counter, so a run of new entries needs only one look-up.
 */
#include "BlankOper.h"

#include "Clock.h"
#include "ConfigDataModule.h"
#include "FileOper.h"
#include "Gbk.h"
#include "IDCardCheck.h"
#include "MainDataModule.h"
#include "StrOper.h"
#include "SysOper.h"

#include <QFile>
#include <QSaveFile>

namespace {
// The entry number is cut at fixed places: 13 characters of terminal number and 8 of date
// make the prefix, the counter follows.
constexpr int PrefixLength = 21;
constexpr int CounterLength = 7;
} // namespace

// The connection is opened only when it is closed. IsReady() then depends on nothing but whether
// the category file could be read.
TBlankOper::TBlankOper(const QString& connectionName) : m_connection(connectionName)
{
    if (!DbSession::isOpen(m_connection))
        DbSession::open(m_connection);
    m_ready = loadPersonTypes();
}

QString TBlankOper::PersonTypeFile()
{
    return TSysOper::GetAppPath() + QStringLiteral("Config/PersonType.txt");
}

bool TBlankOper::loadPersonTypes()
{
    QFile file(PersonTypeFile());
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("无法读取人员类别文件") + file.fileName() + QLatin1Char(':') + file.errorString();
        TFileOper::WriteLog(m_error);
        return false;
    }
    // The file is split on LF alone and a trailing CR is cut, so both CRLF and LF files load.
    // Blank lines are dropped, but a kept line is not trimmed.
    const QStringList lines = Gbk::decode(file.readAll()).split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!line.trimmed().isEmpty())
            PersonTypes << line;
    }
    PersonTypeCount = int(PersonTypes.size());
    return true;
}

// An empty UserName falls back to the logged-in user. Without DM_Config the operator is empty.
QString TBlankOper::operatorName() const
{
    if (!UserName.isEmpty())
        return UserName;
    return DM_Config ? DM_Config->CurrentUser.UserName : QString();
}

QVariantMap TBlankOper::infoValues(const TBlankInfo& info) const
{
    // The time is taken on each call, so every add or modify carries its own moment.
    const QString now = Clock::now().toString(QStringLiteral("yyyyMMddHHmmss"));
    return {{"F_ID", info.ID},
            {"F_Name", info.Name},
            {"F_CardNum", info.CardNum},
            {"F_Nation", info.Nation},
            {"F_Sex", info.Sex},
            {"F_Region", info.Region},
            {"F_RegionAddress", info.RegionAddress},
            {"F_NowRegion", info.NowRegion},
            {"F_NowAddress", info.NowAddress},
            {"F_RYLB", info.RYLB},
            {"F_AQJJ", info.AQJJ},
            {"F_Note", info.Note},
            {"F_OperTime", now},
            {"F_OperPerson", operatorName()}};
}

bool TBlankOper::Func_AddBlankInfo(const TBlankInfo& info)
{
    QVariantMap values = infoValues(info);
    // A new entry's creation time and creator are copied from the operation ones, so both pairs
    // start equal.
    values.insert(QStringLiteral("F_AddTime"), values.value(QStringLiteral("F_OperTime")));
    values.insert(QStringLiteral("F_AddPerson"), values.value(QStringLiteral("F_OperPerson")));
    SqlCall call(m_connection);
    if (call.exec(
            QStringLiteral("INSERT INTO T_LKRY_JBXX(F_ID,F_Name,F_CardNum,F_Nation,F_Sex,F_Region,F_RegionAddress,"
                           "F_NowRegion,F_NowAddress,F_RYLB,F_AQJJ,F_Note,F_AddTime,F_AddPerson,F_OperTime,"
                           "F_OperPerson)values(:F_ID,:F_Name,:F_CardNum,:F_Nation,:F_Sex,:F_Region,"
                           ":F_RegionAddress,:F_NowRegion,:F_NowAddress,:F_RYLB,:F_AQJJ,:F_Note,:F_AddTime,"
                           ":F_AddPerson,:F_OperTime,:F_OperPerson)"),
            values))
        return true;
    call.logFailure(QStringLiteral("添加临控人员信息失败,错误TBlankOper->Func_AddBlankInfo中错误:"));
    return false;
}

bool TBlankOper::Func_ModifyBlankInfo(const TBlankInfo& info)
{
    SqlCall call(m_connection);
    // Only F_ID selects the row, and the creation columns are left out of SET. That is why
    // infoValues' F_ID is bound here but never changed.
    if (call.exec(QStringLiteral("UPDATE T_LKRY_JBXX SET F_Name=:F_Name,F_CardNum=:F_CardNum,F_Nation=:F_Nation,"
                                 "F_Sex=:F_Sex,F_Region=:F_Region,F_RegionAddress=:F_RegionAddress,"
                                 "F_NowRegion=:F_NowRegion,F_NowAddress=:F_NowAddress,F_RYLB=:F_RYLB,F_AQJJ=:F_AQJJ,"
                                 "F_Note=:F_Note,F_OperTime=:F_OperTime,F_OperPerson=:F_OperPerson WHERE F_ID=:F_ID"),
                  infoValues(info)))
        return true;
    call.logFailure(QStringLiteral("修改临控人员信息失败,错误TBlankOper->Func_ModifyBlankInfo中错误:"));
    return false;
}

bool TBlankOper::Func_DeleteBlankInfo(const QString& id)
{
    SqlCall call(m_connection);
    if (call.exec(QStringLiteral("DELETE FROM T_LKRY_JBXX WHERE F_ID = ?"), {id}))
        return true;
    call.logFailure(QStringLiteral("删除编号为:") + id + QStringLiteral("的临控人员失败,错误原因:"));
    return false;
}

QString TBlankOper::NextBlankId(const QString& id)
{
    // Take an id of 28 characters whose last seven are "0000009". The counter becomes "0000010"
    // and the result is the same 21 characters plus "0000010". An id no longer than the prefix
    // gives an empty result even when the counter text would increase.
    const QString counter = TStrOper::IncNumStr(id.mid(PrefixLength, CounterLength));
    if (id.size() <= PrefixLength || counter.isEmpty())
        return {};
    return id.left(PrefixLength) + counter;
}

QString TBlankOper::Func_GetNewBlankId()
{
    return NewBlankId(m_connection);
}

QString TBlankOper::NewBlankId(const QString& connectionName)
{
    const QString failed = QStringLiteral("生成临控人员编号失败,TBlankOper->Func_GetNewBlankId中错误:");
    if (!DM_Main) {
        TFileOper::WriteLog(failed + QStringLiteral("主数据模块未创建"));
        return {};
    }
    // Both prefix parts are fixed-width. The LIKE therefore matches only today's numbers of this
    // terminal, and MAX on the text finds the highest counter.
    const QString prefix = DM_Main->InstallInfo.TerminalNum() + Clock::now().toString(QStringLiteral("yyyyMMdd"));
    SqlCall call(connectionName);
    if (!call.exec(QStringLiteral("select MAX(F_ID) AS F_ID from T_LKRY_JBXX WHERE F_ID LIKE ?"),
                   {prefix + QLatin1Char('%')})) {
        call.logFailure(failed);
        return {};
    }
    // When no entry exists today, the maximum comes back empty and the counter starts at
    // "0000001".
    const QString maximum = call.next() ? call.text(0).trimmed() : QString();
    if (maximum.isEmpty())
        return prefix + QString(CounterLength - 1, QLatin1Char('0')) + QLatin1Char('1');
    const QString next = NextBlankId(maximum);
    // An empty result is logged here, and the caller gets it as the failure.
    if (next.isEmpty())
        TFileOper::WriteLog(failed + QStringLiteral("编号") + maximum + QStringLiteral("的序号部分不是数字"));
    return next;
}

bool TBlankOper::Func_GetIdByCardNum(const QString& cardNum, QString& id)
{
    SqlCall call(m_connection);
    // The number is compared as given, without trimming or upper-casing. False means either that
    // the query failed, which is logged, or that there is no such entry. With several matches, the
    // first row's ID is returned.
    if (!call.exec(QStringLiteral("SELECT F_ID FROM T_LKRY_JBXX WHERE F_CardNum = ?"), {cardNum})) {
        call.logFailure(QStringLiteral("验证身份证号:") + TIDCardCheck::MaskedNumber(cardNum) +
                        QStringLiteral("是否存在时失败,错误原因:"));
        return false;
    }
    if (!call.next())
        return false;
    id = call.text(0);
    return true;
}

void TBlankOper::Func_AddPersonType(const QString& personType)
{
    // The comparison uses trimmed text, but the argument is appended as passed.
    const QString wanted = personType.trimmed();
    for (const QString& listed : std::as_const(PersonTypes)) {
        if (listed.trimmed() == wanted)
            return;
    }
    PersonTypes << personType;
    PersonTypeCount = int(PersonTypes.size());
}

bool TBlankOper::Func_SavePersonTypes()
{
    // QSaveFile replaces the file only on commit, so a failed write leaves the old list whole. The
    // CRLF endings are what loadPersonTypes strips again.
    QSaveFile file(PersonTypeFile());
    QByteArray bytes;
    for (const QString& type : std::as_const(PersonTypes))
        bytes += Gbk::encode(type) + "\r\n";
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    TFileOper::WriteLog(QStringLiteral("批量添加时更新人员类型代码文件失败,错误原因:") + file.errorString());
    return false;
}
