#include "Main.h"
#include "ConfigDataModule.h"
#include "GateStationWiring.h"
#include "InstanceGuard.h"
#include "MainDataModule.h"
#include "ProgramSetup.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // No display name: the window system would append it to every caption ("提示 — Kestrel").
    // The application title "Kestrel" is part of the main caption itself.
    const TProgramSetup setup(app, TFrm_Main::ProgramName, QStringLiteral("-----MAIN: "));
    if (!GateStationWiring::FilesArePrivate())
        return 1;

    TInstanceGuard guard(TFrm_Main::ProgramName);
    int exitCode = 0;
    if (!guard.StartAlone(TFrm_Main::ProgramName, PromptSink::Kind::Warning, QStringLiteral("提示"),
                          QStringLiteral("Kestrel已经运行..."), exitCode))
        return exitCode;

    TDM_Main dmMain;
    TDM_Config dmConfig;
    TFrm_Main mainWindow(GateStationWiring::Screens());
    if (!GateStationWiring::Start(mainWindow))
        return 1;
    mainWindow.showMaximized();
    const int code = QApplication::exec();
    GateStationWiring::Stop(mainWindow);
    return code;
}
