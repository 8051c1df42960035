/*
 * Checks, lists, stores and deletes the gates' door-open settings in T_GATEWAY_CONFIG, and reads
 * the gate list from a file. CheckTyped turns the screen's input into a TGateWayInfo, with the
 * slot as "HHmm-HHmm" and the open time in milliseconds, without touching the database.
 * Func_AddConfigInfo then checks that setting against the gate's stored slots and inserts it
 * inside one DbTransaction. SlotMinutes turns slots into minutes for the overlap test, and
 * ListedSlot and ListedOpenTime format stored values for the list. Database work goes through
 * SqlCall, and failures are written to the log.
 */
#include "DoorConfig.h"

#include "DbSession.h"
#include "FileOper.h"
#include "Gbk.h"
#include "MainDataModule.h"
#include "SysOper.h"

#include <QFile>
#include <QRegularExpression>
#include <QTime>

#include <cmath>

namespace {
// Minutes since midnight as zero-padded "HH:MM", e.g. 545 → "09:05"; used to show which stored
// slot overlaps.
QString minutesText(int minutes)
{
    return QStringLiteral("%1:%2")
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}
} // namespace

bool TDoorConfigOper::SlotMinutes(const QString& partTime, int& from, int& to)
{
    // Anchored at both ends: "0800-0801" matches, but "800-0801" or a slot with text around it
    // does not. Static, so the pattern is compiled only once.
    static const QRegularExpression form(QStringLiteral("^([0-9]{2})([0-9]{2})-([0-9]{2})([0-9]{2})$"));
    const auto match = form.match(partTime.trimmed());
    if (!match.hasMatch())
        return false;
    // "0930-1015" → from = 9*60+30 = 570, to = 10*60+15 = 615.
    from = match.captured(1).toInt() * 60 + match.captured(2).toInt();
    to = match.captured(3).toInt() * 60 + match.captured(4).toInt();
    return true;
}

QString TDoorConfigOper::ListedSlot(const QString& partTime)
{
    // Cuts at the fixed positions of "HHmm-HHmm", skipping the dash at index 4: "0800-0801" →
    // "08:00-08:01".
    const QString t = partTime.trimmed();
    return t.mid(0, 2) + QLatin1Char(':') + t.mid(2, 2) + QLatin1Char('-') + t.mid(5, 2) + QLatin1Char(':') +
           t.mid(7, 2);
}

QString TDoorConfigOper::ListedOpenTime(const QString& openTime)
{
    // Stored milliseconds to seconds with one decimal: "1500" → "1.5". Text that is not a number
    // converts to 0 and shows "0.0".
    return QString::number(openTime.trimmed().toDouble() / 1000.0, 'f', 1);
}

QString TDoorConfigOper::CheckTyped(const QString& gateLine, const QString& start, const QString& end,
                                    const QString& openSeconds, TGateWayInfo& info)
{
    // Checks run in the screen's order, and only the first one that fails reports its text.
    const QString gate = gateLine.trimmed();
    if (gate.isEmpty())
        return QStringLiteral("请选择本设置的【终端】");
    const QTime from = QTime::fromString(start.trimmed(), QStringLiteral("HH:mm"));
    if (!from.isValid())
        return QStringLiteral("【时间段】开始时间填写不正确");
    const QTime to = QTime::fromString(end.trimmed(), QStringLiteral("HH:mm"));
    if (!to.isValid())
        return QStringLiteral("【时间段】结束时间填写不正确");
    if (openSeconds.trimmed().isEmpty())
        return QStringLiteral("【开门时长】不能为空!");
    // Compared after parsing, so "08:00" to "08:00" is refused, and so is any slot that runs past
    // midnight.
    if (from >= to)
        return QStringLiteral("【时间段】中[开始时间]不能大于或等[结束时间]");
    bool ok = false;
    const double seconds = openSeconds.trimmed().toDouble(&ok);
    // A failed parse or a value outside 1–10 seconds is refused; 1 and 10 themselves pass.
    if (!ok || seconds < 1.0 || seconds > 10.0)
        return QStringLiteral("【开门时长】不能小于1秒或大于10秒!");
    // A gate line is "number-name"; the text before the first dash becomes the client id, e.g.
    // "12-East" → "12".
    info.ClientId = gate.section(QLatin1Char('-'), 0, 0).trimmed();
    // Rebuilt from the parsed times, so the stored slot always has the four-digit form that
    // SlotMinutes and ListedSlot expect.
    info.PartTime = from.toString(QStringLiteral("HHmm")) + QLatin1Char('-') + to.toString(QStringLiteral("HHmm"));
    // Seconds become whole milliseconds, rounded: 2.5 → "2500", 1.0004 → "1000".
    info.OpenTime = QString::number(qint64(std::llround(seconds * 1000.0)));
    // Left empty when DM_Main is not set.
    info.TerminalNum = DM_Main ? DM_Main->InstallInfo.TerminalNum() : QString();
    return {};
}

bool TDoorConfigOper::Func_GetConfigList(QList<TGateWayInfo>& rows)
{
    // Cleared first, so a failed query leaves an empty list.
    rows.clear();
    const QString sql = QStringLiteral("SELECT F_ID,F_CLIENTID,F_PARTTIME,F_OPENTIME,F_TERMINALNUM FROM "
                                       "T_GATEWAY_CONFIG ORDER BY F_CLIENTID ASC,F_PARTTIME ASC");
    SqlCall call;
    if (!call.exec(sql)) {
        call.logFailure(QStringLiteral("获取开门配置列表失败,SQL:") + sql +
                        QStringLiteral(";Func_GetConfigList错误原因:"));
        return false;
    }
    // The columns, in SELECT order, fill ConfigId, ClientId, PartTime, OpenTime and TerminalNum in
    // that order.
    while (call.next())
        rows.append({call.text(0), call.text(1), call.text(2), call.text(3), call.text(4)});
    return true;
}

QString TDoorConfigOper::Func_AddConfigInfo(const TGateWayInfo& info)
{
    const QString failed = QStringLiteral("添加开门配置信息失败,错误TDoorConfigOper->Func_AddConfigInfo中错误:");
    int from = 0;
    int to = 0;
    // A slot that does not parse is reported with the start-time message.
    if (!SlotMinutes(info.PartTime, from, to))
        return QStringLiteral("【时间段】开始时间填写不正确");
    // The transaction is opened before the read, so the checks and the insert run in the same
    // transaction.
    DbTransaction transaction;
    SqlCall stored;
    // The stored slots, not only those on the screen: another workstation may have added some.
    if (!transaction.isActive() ||
        !stored.exec(QStringLiteral("SELECT F_PARTTIME FROM T_GATEWAY_CONFIG WHERE F_CLIENTID = ?"), {info.ClientId})) {
        // Logs the transaction's error when it never started, otherwise the query's error.
        TFileOper::WriteLog(failed + (transaction.isActive() ? stored.errorText() : transaction.errorText()));
        return QStringLiteral("保存配置失败,无法读取该闸机已有的时间段");
    }
    int count = 0;
    QString overlapping;
    while (stored.next()) {
        ++count;
        const QString slot = stored.text(0).trimmed();
        // An exact match (after trimming) is reported as a duplicate as soon as it is seen.
        if (slot == info.PartTime)
            return QStringLiteral("该闸机已经配置此【时间段】,同一闸机不能配置相同的时间段");
        int storedFrom = 0;
        int storedTo = 0;
        // Slots are treated as half-open: "0800-0900" and "0900-1000" touch but do not overlap.
        // Only the first overlap is kept, and the loop goes on so that every row is counted and a
        // later exact duplicate is still caught.
        if (overlapping.isEmpty() && SlotMinutes(slot, storedFrom, storedTo) && from < storedTo && storedFrom < to)
            overlapping = minutesText(storedFrom) + QLatin1Char('-') + minutesText(storedTo);
    }
    if (!overlapping.isEmpty())
        return QStringLiteral("该闸机的【时间段】与已配置的时间段【") + overlapping + QStringLiteral("】重叠");
    // count holds every stored row of the gate, so with three stored a fourth is refused.
    if (count >= MaxSlotsPerGate)
        return QStringLiteral("一个闸机最多只能设置3个时间段");
    SqlCall insert;
    // F_ID is left for the database to assign. The commit sits in the same condition, so a failed
    // commit is reported like a failed insert.
    if (!insert.exec(QStringLiteral("INSERT INTO T_GATEWAY_CONFIG(F_CLIENTID,F_PARTTIME,F_OPENTIME,F_TERMINALNUM)"
                                    "VALUES(:F_CLIENTID,:F_PARTTIME,:F_OPENTIME,:F_TERMINALNUM)"),
                     QVariantMap{{"F_CLIENTID", info.ClientId},
                                 {"F_PARTTIME", info.PartTime},
                                 {"F_OPENTIME", info.OpenTime},
                                 {"F_TERMINALNUM", info.TerminalNum}}) ||
        !transaction.commit()) {
        // The insert's error comes first; when it is empty, the insert ran and the commit failed.
        TFileOper::WriteLog(failed + (insert.errorText().isEmpty() ? transaction.errorText() : insert.errorText()));
        return QStringLiteral("保存配置失败:") +
               (insert.errorText().isEmpty() ? transaction.errorText() : insert.errorText());
    }
    return {};
}

bool TDoorConfigOper::Func_DeleteConfigInfo(const QString& configId)
{
    SqlCall call;
    // Text that is not a number converts to id 0.
    if (call.exec(QStringLiteral("DELETE FROM T_GATEWAY_CONFIG WHERE F_ID = ?"), {configId.trimmed().toLongLong()}))
        return true;
    call.logFailure(QStringLiteral("删除编号为:") + configId + QStringLiteral("的开门配置信息失败,错误原因:"));
    return false;
}

QStringList TDoorConfigOper::GateList()
{
    const QString path = TSysOper::GetAppPath() + QStringLiteral("Config/ZJList.txt");
    QFile file(path);
    if (!file.exists()) {
        TFileOper::WriteLog(QStringLiteral("终端配置文件不存在,路径:") + path);
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        TFileOper::WriteLog(QStringLiteral("加载终端列表失败,LoadZJList错误原因:") + file.errorString());
        return {};
    }
    QStringList gates;
    // The whole file is decoded from GBK and split on runs of CR/LF, so both line-end styles work;
    // each line is trimmed, and blank lines are dropped.
    for (const QString& line : Gbk::decodeText(file.readAll()).split(QRegularExpression(QStringLiteral("[\r\n]+")))) {
        if (!line.trimmed().isEmpty())
            gates << line.trimmed();
    }
    return gates;
}
