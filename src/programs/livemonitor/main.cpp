/*
 * Starts the live query terminal. It sets up the program and refuses to start a second running
 * copy. It reads the run parameters from the command line into the data module and connects to the
 * database. It then shows the query window with a message server that accepts bring-to-front
 * messages. If the parameters or the connection fail, the program exits with code 1 after showing
 * an error.
 */
#include "FileOper.h"
#include "InstanceGuard.h"
#include "LiveDataModule.h"
#include "MessageChannel.h"
#include "ProgramSetup.h"
#include "QueryMain.h"
#include "TrainPublic.h"

#include <QApplication>
#include <QLocale>

namespace {
const QString ProgramName = QStringLiteral("LiveMonitor");
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const TProgramSetup setup(app, ProgramName, QStringLiteral("-----Query: "));

    TInstanceGuard guard(ProgramName);
    int exitCode = 0;
    // When another copy is already running, the guard's own exit code is returned and nothing
    // below runs.
    if (!guard.StartAlone(ProgramName, PromptSink::Kind::Error, QStringLiteral("错误"),
                          QStringLiteral("Kestrel-实时查询终端已经运行..."), exitCode))
        return exitCode;

    TDM dm;
    // mid(1) drops the program path, so only the passed parameters are read.
    if (!dm.ReadParams(QApplication::arguments().mid(1))) {
        TTrainPublic::ShowError(QStringLiteral("没有足够的运行参数,请先运行【Kestrel】"));
        return 1;
    }
    QString error;
    if (!dm.ConfigureConnection(error)) {
        TFileOper::WriteLog(QStringLiteral("数据库连接失败,DM->GetConnectionDB中错误:") + error);
        TTrainPublic::ShowError(QStringLiteral("连接数据库失败,请配置数据库连接"));
        return 1;
    }
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));

    TFrm_QueryMain window(dm);
    TMessageServer server(&window, {WindowMessage::BringToFront});
    // A failed listen is only logged; the window still opens, but later launches cannot reach it.
    if (!server.Listen(TMessageChannel::ServerName(ProgramName), &error))
        TFileOper::WriteLog(QStringLiteral("启动消息服务失败,错误:") + error);
    window.show();
    return QApplication::exec();
}
