/*
 * Assembles GateStation around TFrm_Main. Screens fills a TMainScreens with factories for the
 * collection form, dialogs keyed by button object name, the alarm pop-ups and the alarm watcher,
 * and also sets the pop-ups' detail windows. Start runs the message server, then FormCreate, then
 * InstallComparison; Stop runs the window's workers down before RemoveComparison. The online check
 * thread lives in a function-local static, so the process has at most one and RemoveComparison can
 * stop and free it.
 */
#include "GateStationWiring.h"

#include "About.h"
#include "AlarmNationQuery.h"
#include "AlarmPersonInfo.h"
#include "AlarmQuery.h"
#include "BlankManage.h"
#include "CollectWorker.h"
#include "ConfigDataModule.h"
#include "DetectAlarmThread.h"
#include "FileOper.h"
#include "LPersonOper.h"
#include "LogQuery.h"
#include "Main.h"
#include "MainDataModule.h"
#include "NationAlarmInfo.h"
#include "OnlineCheckThread.h"
#include "PersonCollect.h"
#include "PersonCompare.h"
#include "PersonQuery.h"
#include "PersonStat.h"
#include "PopupAlarm.h"
#include "PopupNationAlarm.h"
#include "ReadIDThread.h"
#include "SysOper.h"
#include "SystemConfig.h"
#include "TrainPublic.h"

#include <QDir>

#include <memory>

TMainScreens GateStationWiring::Screens()
{
    TMainScreens s;
    // Each factory creates a new object on every call. The dialogs come as unique_ptr, so the
    // caller owns and deletes them, while the forms and pop-ups come as raw pointers for the
    // caller to parent or free.
    s.CollectForm = [](QWidget* parent) { return new TFrm_PersonCollect(parent); };
    s.Dialogs.insert(QStringLiteral("Sbt_SysConjfig"), [] { return std::make_unique<TFrm_SystemConfig>(); });
    s.Dialogs.insert(QStringLiteral("Sbt_About"), [] { return std::make_unique<TFrm_About>(); });
    s.Dialogs.insert(QStringLiteral("Sbt_StatPerson"), [] { return std::make_unique<TFrm_PersonStat>(); });
    s.Dialogs.insert(QStringLiteral("Sbt_QueryInfo"), [] { return std::make_unique<TFrm_PersonQuery>(); });
    s.Dialogs.insert(QStringLiteral("Sbt_LogQuery"), [] { return std::make_unique<TFrm_LogQuery>(); });
    s.Dialogs.insert(QStringLiteral("Sbt_BlankManage"), [] { return std::make_unique<TFrm_BlankManage>(); });
    s.PopupAlarm = [](const QString& type) { return new TFrm_PopupAlarm(type); };
    s.NationAlarm = [](const QString& type) { return new TFrm_NationAlarm(type); };
    s.AlarmWatcher = [](const QString& terminal) -> QThread* { return new TDetectAlarmThread(terminal); };
    // qobject_cast gives null for any thread that is not a TDetectAlarmThread, so only the alarm
    // watcher gets woken.
    s.WakeAlarmWatcher = [](QThread* watcher) {
        if (auto* detect = qobject_cast<TDetectAlarmThread*>(watcher))
            detect->Wake();
    };
    s.StopReading = &TReadIDThread::StopAndWait;
    s.StopSaving = &TCollectWorker::StopAndWait;
    s.Dialogs.insert(QStringLiteral("Sbt_AlarmQuery"), [] { return std::make_unique<TFrm_AlarmQuery>(); });
    s.Dialogs.insert(QStringLiteral("Sbt_OtherAlarm"), [] { return std::make_unique<TFrm_AlarmNationQuery>(); });
    // "查看详情" of the pop-ups.
    TFrm_PopupAlarm::SetDetailWindow(
        [](QWidget* parent, const QString& alarmId) { TFrm_AlarmPersonInfo(alarmId, parent).exec(); });
    TFrm_NationAlarm::SetDetailWindow(
        [](QWidget* parent, const QString& alarmId) { TFrm_NationAlarmInfo(alarmId, parent).exec(); });
    return s;
}

namespace {
std::unique_ptr<TOnlineCheckThread>& onlineCheck()
{
    // Created empty on the first call and destroyed at program exit if nothing reset it first.
    static std::unique_ptr<TOnlineCheckThread> thread;
    return thread;
}
} // namespace

void GateStationWiring::InstallComparison()
{
    // On the connection of the collection screen's worker, which saves the registrations.
    TPersonCompare::InstallCompareHook();
    // The remote key-person check runs on its own thread; the gate never waits for it.
    if (DM_Config && DM_Main && DM_Config->S0049 != QLatin1String("0") && !onlineCheck())
        onlineCheck().reset(TOnlineCheckThread::Install(DM_Main->InstallInfo.TerminalNum()));
}

TOnlineCheckThread* GateStationWiring::OnlineCheck()
{
    return onlineCheck().get();
}

void GateStationWiring::RemoveComparison()
{
    // An empty function clears the compare hook set by InstallCompareHook.
    TLPersonOper::SetCompareHook({});
    if (onlineCheck()) {
        // The thread is stopped and waited for before reset deletes it, so the object never dies
        // while its thread still runs.
        onlineCheck()->StopAndWait();
        onlineCheck().reset();
    }
}

bool GateStationWiring::FilesArePrivate()
{
    const QString exposed = TDM_Main::FileReadableByOthers();
    // An empty name means no file is exposed.
    if (exposed.isEmpty())
        return true;
    const QString text = QStringLiteral("文件%1可被其他用户读取,程序不能启动。请执行 kestrel-admin init --home %2 "
                                        "--fix-modes 修复权限后再启动。")
                             .arg(exposed, QDir::toNativeSeparators(TSysOper::GetAppPath()));
    TFileOper::WriteLog(QStringLiteral("启动失败,") + text);
    TTrainPublic::ShowError(text);
    return false;
}

bool GateStationWiring::Start(TFrm_Main& window)
{
    // The server starts before FormCreate so that a second start and the list feed reach the
    // window during start-up. Its result is ignored, so only FormCreate can make Start fail.
    window.StartMessageServer();
    if (!window.FormCreate())
        return false;
    InstallComparison();
    return true;
}

void GateStationWiring::Stop(TFrm_Main& window)
{
    // The workers stop first because saved registrations still pass through the comparison hook.
    window.StopWorkers();
    RemoveComparison();
}
