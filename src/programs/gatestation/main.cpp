#include "Main.h"
#include "About.h"
#include "BlankManage.h"
#include "ConfigDataModule.h"
#include "DetectAlarmThread.h"
#include "FileOper.h"
#include "FilePromptSink.h"
#include "InstanceGuard.h"
#include "LogQuery.h"
#include "MainDataModule.h"
#include "MessageBoxPrompt.h"
#include "MessageChannel.h"
#include "PersonCollect.h"
#include "PersonCompare.h"
#include "PersonStat.h"
#include "PopupAlarm.h"
#include "PopupNationAlarm.h"
#include "QtChinese.h"
#include "QtSoundPlayer.h"
#include "ReadIDThread.h"
#include "SystemConfig.h"
#include "TrainPublic.h"

#include <QApplication>

namespace {
TMainScreens screens()
{
    TMainScreens s;
    s.CollectForm = [](QWidget* parent) { return new TFrm_PersonCollect(parent); };
    s.Dialogs.insert(QStringLiteral("Sbt_SysConjfig"), [] { return std::make_unique<TFrm_SystemConfig>(); });
    s.Dialogs.insert(QStringLiteral("Sbt_About"), [] { return std::make_unique<TFrm_About>(); });
    s.Dialogs.insert(QStringLiteral("Sbt_StatPerson"), [] { return std::make_unique<TFrm_PersonStat>(); });
    s.Dialogs.insert(QStringLiteral("Sbt_LogQuery"), [] { return std::make_unique<TFrm_LogQuery>(); });
    s.Dialogs.insert(QStringLiteral("Sbt_BlankManage"), [] { return std::make_unique<TFrm_BlankManage>(); });
    s.PopupAlarm = [](const QString& type) { return new TFrm_PopupAlarm(type); };
    s.NationAlarm = [](const QString& type) { return new TFrm_NationAlarm(type); };
    s.AlarmWatcher = [](const QString& terminal) -> QThread* { return new TDetectAlarmThread(terminal); };
    s.WakeAlarmWatcher = [](QThread* watcher) {
        if (auto* detect = qobject_cast<TDetectAlarmThread*>(watcher))
            detect->Wake();
    };
    s.StopReading = &TReadIDThread::StopAndWait;
    return s;
}
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(TFrm_Main::ProgramName);
    // No display name: the window system would append it to every caption ("提示 — Kestrel").
    // The application title "Kestrel" is part of the main caption itself.
    TFileOper::SetLogTag(QStringLiteral("-----MAIN: "));
    InstallQtChinese(app);
    // KESTREL_PROMPT_LOG: boxes go to a file, for tests that run the program as a process.
    PromptSink* sink = FilePromptSink::FromEnvironment();
    TTrainPublic::SetPromptSink(sink ? sink : new MessageBoxPrompt);
    SoundPlayer::setInstance(new QtSoundPlayer);

    TInstanceGuard guard(TFrm_Main::ProgramName);
    int exitCode = 0;
    if (!guard.StartAlone(TFrm_Main::ProgramName, PromptSink::Kind::Warning, QStringLiteral("提示"),
                          QStringLiteral("Kestrel已经运行..."), exitCode))
        return exitCode;

    TDM_Main dmMain;
    TDM_Config dmConfig;
    int code = 0;
    {
        TFrm_Main mainWindow(screens());
        mainWindow.StartMessageServer();
        if (!mainWindow.FormCreate())
            return 1;
        // Every domestic registration of this process is compared with the control lists.
        TPersonCompare::InstallCompareHook();
        mainWindow.showMaximized();
        code = QApplication::exec();
        mainWindow.StopWorkers();
    }
    SoundPlayer::setInstance(nullptr);
    return code;
}
