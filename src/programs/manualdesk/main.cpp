/*
 * Starts the manual entry terminal behind the same single-copy guard. It builds the three data
 * modules before the form, so the form is destroyed before them. The form reads the command-line
 * parameters and starts its message server. The online comparison is installed before the window
 * shows and removed once the event loop ends.
 */
#include "ConfigDataModule.h"
#include "FileOper.h"
#include "InstanceGuard.h"
#include "MainDataModule.h"
#include "Manual.h"
#include "ManualDataModule.h"
#include "ProgramSetup.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const TProgramSetup setup(app, TFrm_Manual::ProgramName, QStringLiteral("-----Manual: "));

    TInstanceGuard guard(TFrm_Manual::ProgramName);
    int exitCode = 0;
    if (!guard.StartAlone(TFrm_Manual::ProgramName, PromptSink::Kind::Error, QStringLiteral("错误"),
                          QStringLiteral("Kestrel-手工录入终端已经运行..."), exitCode))
        return exitCode;

    TDM_Main dmMain;
    TDM_Config dmConfig;
    TDM_Manual dmManual;
    TFrm_Manual form;
    // FormCreate gets the parameters without the program path; when it fails, the program exits
    // with 1 and shows no message here.
    if (!form.FormCreate(QApplication::arguments().mid(1)))
        return 1;
    QString error;
    // A server failure is only logged and start-up goes on.
    if (!form.StartMessageServer(&error))
        TFileOper::WriteLog(QStringLiteral("启动消息服务失败,错误原因:") + error);
    dmManual.InstallComparison();
    form.show();
    const int code = QApplication::exec();
    // The online check ends before the modules it works with.
    dmManual.RemoveComparison();
    return code;
}
