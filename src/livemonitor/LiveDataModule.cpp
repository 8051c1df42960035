/*
 * Holds LiveMonitor's settings and moves them between Config.ini, Install.ini and the command
 * line. The constructor reads the saved window place; ReadParams takes the command-line values,
 * and ConfigureConnection then uses DbPassword to set up the database session. LoadChoice and
 * SaveChoice read and write the QueryList section, matching saved terminals against the parsed
 * terminal list.
 */
#include "LiveDataModule.h"

#include "DbSession.h"
#include "FileOper.h"
#include "MainDataModule.h"
#include "SysOper.h"

namespace {
const QString QueryList = QStringLiteral("QueryList");
const QString SysInfo = QStringLiteral("SysInfo");
} // namespace

TDM::TDM() : AppDir(TSysOper::GetAppPath()), Version(TSysOper::GetVersion())
{
    // An empty or non-numeric entry becomes 0 through toInt.
    QueryFormLeft = TDM_Main::ReadConfigIni(SysInfo, QStringLiteral("QueryFormLeft")).trimmed().toInt();
    QueryFormTop = TDM_Main::ReadConfigIni(SysInfo, QStringLiteral("QueryFormTop")).trimmed().toInt();
}

bool TDM::ReadParams(const QStringList& params)
{
    if (params.isEmpty())
        return false;
    // Missing positions read as empty, e.g. two values leave CompanyId, InstallId and DbPassword
    // empty.
    const auto at = [&params](int i) { return i < params.size() ? params[i] : QString(); };
    CompanyType = at(0);
    CompanyNum = at(1);
    CompanyId = at(2);
    InstallId = at(3);
    DbPassword = at(4);
    return true;
}

bool TDM::ConfigureConnection(QString& error)
{
    const QString dbConn = TDM_Main::ReadConfigIni(SysInfo, QStringLiteral("DBConn")).trimmed();
    if (dbConn.isEmpty()) {
        error = QStringLiteral("Config/Config.ini 中没有 DBConn");
        return false;
    }
    // A non-empty DbPassword from the command line is used as it is; only an empty one falls back
    // to Install.ini.
    const QString password = DbPassword.isEmpty()
                                 ? TFileOper::ReadIniFile(TDM_Main::InstallIniPath(), QStringLiteral("Install"),
                                                          QStringLiteral("DbPassword"))
                                       .trimmed()
                                 : DbPassword;
    DbConnSettings settings;
    if (!DbSession::parseDBConn(dbConn, password, settings, error))
        return false;
    DbSession::configure(settings);
    return true;
}

TLiveChoice TDM::LoadChoice(const QList<TLiveTerminal>& terminals) const
{
    TLiveChoice choice;
    choice.Terminals =
        TLiveChoiceOper::TickedTerminals(terminals, TDM_Main::ReadConfigIni(QueryList, QStringLiteral("ZJList")));
    // Only exactly "1" after trimming turns a kind on; any other value, including an empty one,
    // turns it off.
    choice.CardRead = TDM_Main::ReadConfigIni(QueryList, QStringLiteral("Rdz")).trimmed() == QLatin1String("1");
    choice.Manual = TDM_Main::ReadConfigIni(QueryList, QStringLiteral("Manual")).trimmed() == QLatin1String("1");
    return choice;
}

bool TDM::SaveChoice(const TLiveChoice& choice) const
{
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    // The writes short-circuit, so after a failed write the later keys keep their old values.
    const bool ok =
        TDM_Main::WriteConfigIni(QueryList, QStringLiteral("Rdz"), flag(choice.CardRead)) &&
        TDM_Main::WriteConfigIni(QueryList, QStringLiteral("Manual"), flag(choice.Manual)) &&
        TDM_Main::WriteConfigIni(QueryList, QStringLiteral("ZJList"), TLiveChoiceOper::JoinTerminals(choice.Terminals));
    if (!ok)
        TFileOper::WriteLog(QStringLiteral("保存终端显示配置信息失败,错误原因:") + TDM_Main::ConfigIniPath() +
                            QStringLiteral(" 无法写入"));
    return ok;
}

bool TDM::SaveFormPlace(int left, int top)
{
    // The members change even when a write fails, so the window place in memory can differ from
    // the file.
    QueryFormLeft = left;
    QueryFormTop = top;
    return TDM_Main::WriteConfigIni(SysInfo, QStringLiteral("QueryFormLeft"), QString::number(left)) &&
           TDM_Main::WriteConfigIni(SysInfo, QStringLiteral("QueryFormTop"), QString::number(top));
}

QString TDM::TerminalListPath() const
{
    return AppDir + QStringLiteral("Config/ZJList.txt");
}
