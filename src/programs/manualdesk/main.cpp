#include "ConfigDataModule.h"
#include "FileOper.h"
#include "FilePromptSink.h"
#include "InstanceGuard.h"
#include "MainDataModule.h"
#include "Manual.h"
#include "ManualDataModule.h"
#include "MessageBoxPrompt.h"
#include "MessageChannel.h"
#include "TrainPublic.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(TFrm_Manual::ProgramName);
    QApplication::setApplicationDisplayName(TFrm_Manual::Caption);
    TFileOper::SetLogTag(QStringLiteral("-----Manual: "));
    // KESTREL_PROMPT_LOG: boxes go to a file, for tests that run the program as a process.
    PromptSink* sink = FilePromptSink::FromEnvironment();
    TTrainPublic::SetPromptSink(sink ? sink : new MessageBoxPrompt);

    TInstanceGuard guard(TFrm_Manual::ProgramName);
    QString error;
    if (!guard.TryLock(&error)) {
        if (!error.isEmpty()) {
            TFileOper::WriteLog(QStringLiteral("启动失败,") + error);
            TTrainPublic::ShowError(error);
            return 1;
        }
        // The running one comes to the front, on top.
        TMessageChannel::Send(TMessageChannel::ServerName(TFrm_Manual::ProgramName), WindowMessage::BringToFront, 0, 0,
                              nullptr, nullptr, 2000);
        TTrainPublic::ShowError(QStringLiteral("Kestrel-手工录入终端已经运行..."));
        return 0;
    }

    TDM_Main dmMain;
    TDM_Config dmConfig;
    TDM_Manual dmManual;
    TFrm_Manual form;
    if (!form.FormCreate(QApplication::arguments().mid(1)))
        return 1;
    if (!form.StartMessageServer(&error))
        TFileOper::WriteLog(QStringLiteral("启动消息服务失败,错误原因:") + error);
    dmManual.InstallComparison();
    form.show();
    return QApplication::exec();
}
