/*
 * Builds the GateStation store context from DM_Main and DM_Config. It also makes person
 * identifiers from the terminal number, the current second, a kind letter and a two-digit serial.
 */
#include "PersonStoreContext.h"

#include "Clock.h"
#include "ConfigDataModule.h"
#include "DbSession.h"
#include "MainDataModule.h"
#include "StrOper.h"

TPersonStoreContext TPersonStoreContext::GateStation()
{
    TPersonStoreContext context;
    context.program = Program::GateStation;
    context.ConnectionName = DbSession::Main;
    if (DM_Main) {
        context.TerminalNum = DM_Main->InstallInfo.TerminalNum();
        context.LastLPersonId = DM_Main->LastLPersonId;
    }
    // A blank or missing S0041 keeps the default "YYY".
    if (DM_Config && !DM_Config->S0041.trimmed().isEmpty())
        context.CompareSwitches = DM_Config->S0041.trimmed();
    return context;
}

namespace PersonIds {

static QString secondPrefix(const QString& terminalNum)
{
    return terminalNum + Clock::now().toString(QStringLiteral("yyyyMMddHHmmss"));
}

QString Start(const QString& terminalNum, const QString& kind)
{
    return secondPrefix(terminalNum) + kind + QStringLiteral("01");
}

bool Next(const QString& terminalNum, const QString& kind, const QString& lastId, QString& personId, QString& error)
{
    personId.clear();
    const QString prefix = secondPrefix(terminalNum);
    const QString last = lastId.trimmed();
    // A last identifier from another second or another terminal does not share the prefix, so the
    // serial starts again at "01".
    if (last.left(prefix.size()) != prefix.trimmed()) {
        personId = prefix + kind + QStringLiteral("01");
        return true;
    }
    // The serial is skipped past the prefix and the one kind letter. With a 13-character terminal
    // number it is characters 29 and 30, so a last serial "07" becomes "08".
    const QString serial = TStrOper::IncNumStr(last.mid(prefix.size() + 1, 2));
    if (serial.size() != 2) {
        // Past "99" the identifier would grow beyond its 30 characters.
        error = QStringLiteral("本秒内的人员编号已用完:") + last;
        return false;
    }
    personId = prefix + kind + serial;
    return true;
}

} // namespace PersonIds
