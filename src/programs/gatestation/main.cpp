#include "Main.h"
#include "ConfigDataModule.h"
#include "FileOper.h"
#include "FilePromptSink.h"
#include "GateStationWiring.h"
#include "InstanceGuard.h"
#include "MainDataModule.h"
#include "MessageBoxPrompt.h"
#include "MessageChannel.h"
#include "QtChinese.h"
#include "QtSoundPlayer.h"
#include "SysOper.h"
#include "TrainPublic.h"

#include <QApplication>
#include <QDir>

int main(int argc, char* argv[])
{
    TFileOper::SetPrivateUmask();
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

    // Registrations and password hashes are no business of the machine's other users.
    if (const QString exposed = TDM_Main::FileReadableByOthers(); !exposed.isEmpty()) {
        const QString text = QStringLiteral("文件%1可被其他用户读取,程序不能启动。请执行 kestrel-admin init --home %2 "
                                            "--fix-modes 修复权限后再启动。")
                                 .arg(exposed, QDir::toNativeSeparators(TSysOper::GetAppPath()));
        TFileOper::WriteLog(QStringLiteral("启动失败,") + text);
        TTrainPublic::ShowError(text);
        return 1;
    }

    TInstanceGuard guard(TFrm_Main::ProgramName);
    int exitCode = 0;
    if (!guard.StartAlone(TFrm_Main::ProgramName, PromptSink::Kind::Warning, QStringLiteral("提示"),
                          QStringLiteral("Kestrel已经运行..."), exitCode))
        return exitCode;

    TDM_Main dmMain;
    TDM_Config dmConfig;
    int code = 0;
    {
        TFrm_Main mainWindow(GateStationWiring::Screens());
        mainWindow.StartMessageServer();
        if (!mainWindow.FormCreate())
            return 1;
        GateStationWiring::InstallComparison();
        mainWindow.showMaximized();
        code = QApplication::exec();
        mainWindow.StopWorkers();
        GateStationWiring::RemoveComparison();
    }
    SoundPlayer::setInstance(nullptr);
    return code;
}
