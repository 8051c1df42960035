/*
 * Holds the terminal's own state alongside the shared main and configuration modules. The
 * constructor reads the saved window position and publishes the instance as DM_Manual. SetParams
 * lays the command line's company values over DM_Main's installation values, and GetConnectionDB
 * reapplies them after rereading those values and before connecting. Func_GetLocalConfigInfo fills
 * the configuration fields and the daily population-query counter, which CanQueryCK and
 * CountCKQuery reread and rewrite in the C0013 row, so the count lives in the database rather than
 * only in this object. InstallComparison and RemoveComparison pair up around the online check
 * thread, and the destructor calls the latter.
 */
#include "ManualDataModule.h"

#include "Clock.h"
#include "ConfigDataModule.h"
#include "DbSession.h"
#include "FileOper.h"
#include "LPersonOper.h"
#include "MainDataModule.h"
#include "OnlineCheckThread.h"
#include "PersonCompare.h"
#include "SysOper.h"

// Set by the constructor and cleared by the destructor only while it still points at that
// instance, so destroying an older instance cannot unset a newer one.
TDM_Manual* DM_Manual = nullptr;

namespace {
// Item whose value is a day in yyyyMMdd form, a dash, then that day's query count; readCKCounter
// splits it and storeCKCounter writes it back.
const QString CKItem = QStringLiteral("C0013");

// Eight digits, the form in which both the counter row and T_PersonStat's F_CollectDate are
// compared.
QString today()
{
    return Clock::now().toString(QStringLiteral("yyyyMMdd"));
}

// QString::toInt gives 0 for an empty or non-numeric value, so a missing or malformed position
// reads as 0.
int iniNumber(const QString& key)
{
    return TDM_Main::ReadConfigIni(QStringLiteral("SysInfo"), key).trimmed().toInt();
}
} // namespace

TDM_Manual::TDM_Manual(QObject* parent) : QObject(parent)
{
    AppDir = TSysOper::GetAppPath();
    Version = TSysOper::GetVersion();
    FormLeft = iniNumber(QStringLiteral("FormLeft"));
    FormTop = iniNumber(QStringLiteral("FormTop"));
    DM_Manual = this;
}

TDM_Manual::~TDM_Manual()
{
    RemoveComparison();
    if (DM_Manual == this)
        DM_Manual = nullptr;
}

// Params is stored even when DM_Main does not exist yet, so GetConnectionDB can apply it later.
// Only non-empty command-line values replace installation values; an empty position keeps what the
// installation files gave.
void TDM_Manual::SetParams(const TManualParams& params)
{
    Params = params;
    if (!DM_Main)
        return;
    TInstallInfo& install = DM_Main->InstallInfo;
    const auto take = [](QString& field, const QString& value) {
        if (!value.isEmpty())
            field = value;
    };
    take(install.CompanyType, params.CompanyType);
    take(install.CompanyNum, params.CompanyNum);
    take(install.CompanyId, params.CompanyId);
    take(install.InstallId, params.InstallId);
}

// ReadInstallInfo reloads the installation values and would overwrite the command line's, so
// SetParams runs again between that read and the connection.
bool TDM_Manual::GetConnectionDB()
{
    if (!DM_Main || !DM_Main->ReadInstallInfo())
        return false;
    SetParams(Params);
    return DM_Main->GetConnectionDB();
}

QString TDM_Manual::TerminalNum() const
{
    return DM_Main ? DM_Main->InstallInfo.TerminalNum() : QString();
}

// Items are read in a fixed order and the chain stops at the first failure, leaving error naming
// that item; fields loaded before the failure keep their new values.
bool TDM_Manual::loadItems(QString& error)
{
    if (!DM_Config) {
        error = QStringLiteral("配置模块未创建");
        return false;
    }
    // A failed read sets error and fails; an empty value is replaced by fallback when one is
    // given, e.g. an empty S0041 becomes "YYY".
    const auto text = [&](const char* id, QString& field, const char* fallback = nullptr) {
        bool ok = false;
        field = DM_Config->GetLocalConfig(QString::fromLatin1(id), &ok);
        if (!ok) {
            error = QStringLiteral("读取配置项") + QString::fromLatin1(id) + QStringLiteral("失败");
            return false;
        }
        if (fallback && field.isEmpty())
            field = QString::fromLatin1(fallback);
        return true;
    };
    // Goes through text first, so the fallback applies before parsing: an empty S0048 becomes
    // "10000" and parses to 10000, while an empty S0001 has no fallback, fails toInt and fails the
    // load.
    const auto integer = [&](const char* id, int& field, const char* fallback = nullptr) {
        QString value;
        if (!text(id, value, fallback))
            return false;
        bool ok = false;
        const int number = value.trimmed().toInt(&ok);
        if (!ok) {
            error = QStringLiteral("配置项") + QString::fromLatin1(id) + QStringLiteral("的值'") + value +
                    QStringLiteral("'不是有效的整数");
            return false;
        }
        field = number;
        return true;
    };

    TDM_Config& c = *DM_Config;
    QString s0048;
    // The || chain short-circuits, so the counter row is only read, or created, once every item
    // before it has loaded.
    if (!text("S0002", c.S0002) || !integer("S0001", c.S0001) || !text("S0004", c.S0004) || !text("S0021", c.S0021) ||
        !text("S0022", c.S0022) || !text("S0011", c.S0011) || !text("S0007", c.S0007) ||
        !text("S0041", c.S0041, "YYY") || !text("S0043", c.S0043) || !text("S0044", c.S0044) || !text("S0046", S0046) ||
        !text("S0047", S0047) || !integer("S0048", S0048, "10000") || !readCKCounter(error) ||
        !text("S0049", c.S0049, "0") || !text("S0051", c.S0051) || !text("S0050", c.S0050))
        return false;

    // An empty S0050 gives no parts and leaves all five fields empty; one to four parts fail; with
    // five or more, parts past the fifth are ignored.
    const QStringList parts = TDM_Config::SplitDelimitedText(c.S0050);
    if (!parts.isEmpty() && parts.size() < 5) {
        error = QStringLiteral("配置项S0050应有5部分,实有") + QString::number(parts.size()) + QStringLiteral("部分");
        return false;
    }
    const auto part = [&](int i) { return i < parts.size() ? parts[i].trimmed() : QString(); };
    c.QueryUserId = part(0);
    c.QueryPassword = part(1);
    c.RequestUserCardId = part(2);
    c.RequestUserName = part(3);
    c.RequestUserDept = part(4);
    return true;
}

bool TDM_Manual::Func_GetLocalConfigInfo()
{
    QString error;
    if (loadItems(error))
        return true;
    TFileOper::WriteLog(QStringLiteral("获取本地配置信息失败,DM_Main->Func_GetLocalConfigInfo中错误:") + error);
    return false;
}

// Refreshes CKQueryDate and CKQueryCount from the database row, so another instance's queries on
// the same day are seen.
bool TDM_Manual::readCKCounter(QString& error)
{
    QString value;
    bool found = false;
    if (!TDM_Config::ReadConfigItem(CKItem, value, found, error))
        return false;
    if (!found) {
        // Without its row every stored count would be lost, and the limit with it.
        const QString memo = QStringLiteral("常口库查询日期和次数(yyyyMMdd-次数)");
        if (!TDM_Config::InsertConfigItem(CKItem, today() + QStringLiteral("-0"), memo, QStringLiteral("0"), error))
            return false;
    }
    // A blank value or one without a dash reads as today with count 0. Otherwise the text before
    // the first dash is the day and the rest the count; a non-numeric count reads as 0, e.g.
    // "x-abc" gives day "x" and count 0.
    const qsizetype dash = value.indexOf(QLatin1Char('-'));
    if (value.trimmed().isEmpty() || dash < 0) {
        CKQueryDate = today();
        CKQueryCount = 0;
        return true;
    }
    CKQueryDate = value.left(dash).trimmed();
    CKQueryCount = value.mid(dash + 1).trimmed().toInt();
    return true;
}

// Writes day, dash, count, e.g. count 4 gives the day followed by "-4". Failure is logged and
// reported as false; the caller decides whether to update the fields in memory.
bool TDM_Manual::storeCKCounter(const QString& day, int count)
{
    QString error;
    if (TDM_Config::UpdateConfigItem(CKItem, day + QLatin1Char('-') + QString::number(count), error))
        return true;
    TFileOper::WriteLog(QStringLiteral("更新常口查询参数失败,TDM_Main->SetLocalConfig错误:") + error);
    return false;
}

// A failed counter read returns false with refusal empty, so the caller shows nothing. With S0048
// = 3, a new day stores 1 and passes; CountCKQuery then raises the count, and later calls pass
// while it is at most 3 and are refused once it reaches 4.
bool TDM_Manual::CanQueryCK(QString& refusal)
{
    refusal.clear();
    if (S0048 == 0)
        return true;
    QString error;
    if (!readCKCounter(error)) {
        TFileOper::WriteLog(QStringLiteral("验证常口查询是否可用失败,错误原因:") + error);
        return false;
    }
    const QString day = today();
    // A day without a recorded query starts at 1: the stored count is one more than the
    // queries made, so that exactly S0048 are allowed.
    if (CKQueryDate != day || CKQueryCount == 0) {
        // The in-memory fields change only after the row was written, so they never run ahead of
        // the database.
        if (!storeCKCounter(day, 1))
            return false;
        CKQueryDate = day;
        CKQueryCount = 1;
        return true;
    }
    // Same day with a count already stored: allowed while the limit is not below the stored count.
    if (S0048 >= CKQueryCount)
        return true;
    refusal = QStringLiteral("今日查询常口库次数已超上限,不能进行查询常口操作!");
    TFileOper::WriteLog(QStringLiteral("今日查询常口库次数已超上限,不能进行查询常口操作"));
    return false;
}

// Starts from the counter last read by CanQueryCK: on the same day it adds one, on another day it
// starts at 1. The fields are updated only after a successful write.
void TDM_Manual::CountCKQuery()
{
    const QString day = today();
    const int count = CKQueryDate == day ? CKQueryCount + 1 : 1;
    if (!storeCKCounter(day, count)) {
        TFileOper::WriteLog(QStringLiteral("更新常口查询数据失败,错误原因:") + QStringLiteral("无法写入配置项C0013"));
        return;
    }
    CKQueryDate = day;
    CKQueryCount = count;
}

// The compare hook is installed on every call; the online thread only when S0049 is not "0" and
// none is running, so repeated calls never start a second thread.
void TDM_Manual::InstallComparison()
{
    TPersonCompare::InstallCompareHook(QString());
    if (DM_Config && DM_Config->S0049 != QLatin1String("0") && !m_onlineCheck)
        m_onlineCheck.reset(TOnlineCheckThread::Install(TerminalNum()));
}

// The hook is cleared first; StopAndWait blocks until the thread has ended, and only then is it
// destroyed.
void TDM_Manual::RemoveComparison()
{
    TLPersonOper::SetCompareHook({});
    if (m_onlineCheck) {
        m_onlineCheck->StopAndWait();
        m_onlineCheck.reset();
    }
}

// CompareSwitches is overridden only by a non-blank S0041; otherwise the context's own value
// stays.
TPersonStoreContext TDM_Manual::StoreContext() const
{
    TPersonStoreContext context;
    context.program = TPersonStoreContext::Program::ManualDesk;
    context.TerminalNum = TerminalNum();
    context.LastLPersonId = LastLPersonId;
    context.LastFPersonId = LastFPersonId;
    if (DM_Config && !DM_Config->S0041.trimmed().isEmpty())
        context.CompareSwitches = DM_Config->S0041.trimmed();
    return context;
}

// Password falls back from S0047 to the installation's value, or to TInstallInfo's default when
// DM_Main does not exist. RegionId is the first four characters of CompanyId, e.g. "ABCDEF" gives
// "ABCD"; a shorter id is taken whole.
TPopulationSettings TDM_Manual::PopulationSettings() const
{
    TPopulationSettings settings;
    settings.Url = S0046.trimmed();
    settings.Password = S0047;
    if (settings.Password.isEmpty())
        settings.Password =
            DM_Main ? DM_Main->InstallInfo.PopulationServicePassword : TInstallInfo::DefaultPopulationServicePassword;
    settings.RegionId = (DM_Main ? DM_Main->InstallInfo.CompanyId : Params.CompanyId).left(4);
    settings.QueryIp = TSysOper::GetLocalIP(true);
    return settings;
}

// The fields are updated first; the results of the two ini writes are not checked.
void TDM_Manual::SavePosition(int left, int top)
{
    FormLeft = left;
    FormTop = top;
    TDM_Main::WriteConfigIni(QStringLiteral("SysInfo"), QStringLiteral("FormLeft"), QString::number(left));
    TDM_Main::WriteConfigIni(QStringLiteral("SysInfo"), QStringLiteral("FormTop"), QString::number(top));
}

// Sums F_CollectNum over this terminal's rows for today. count stays 0 when no row comes back, and
// a sum that does not read as a number gives 0 through toInt.
bool TDM_Manual::StatPersonInfo(const QString& terminalNum, int& count)
{
    count = 0;
    SqlCall call;
    if (!call.exec(QStringLiteral("SELECT SUM(F_CollectNum) AS F_CollectNum FROM T_PersonStat WHERE F_ClientId=? "
                                  "AND F_CollectDate=?"),
                   {terminalNum, today()})) {
        call.logFailure(QStringLiteral("统计人员信息时失败,StatPersonInfo中错误:"));
        return false;
    }
    if (call.next())
        count = call.text(0).toInt();
    return true;
}
