/*
 * Runs the borderless start-up splash. When code shows it, FormShow restarts the progress
 * animation (Timer_Gif) and arms the single-shot Timer_Init, and its timeout creates and starts a
 * TInitThread bound to this dialog. The thread reports each step back through WndProc. Progress
 * messages change the status line, every failure message shows a prompt and calls finish(false),
 * and InitDone calls finish(true), which records InitOk and ends the modal loop. Until finish has
 * run, reject does nothing, so the user cannot dismiss the splash.
 */
#include "InitInfo.h"

#include "FileOper.h"
#include "InitThread.h"
#include "MainDataModule.h"
#include "ProcessLauncher.h"
#include "ShellResources.h"
#include "SysOper.h"
#include "TrainPublic.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

TFrm_InitInfo::TFrm_InitInfo(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    InitShellResources();
    setObjectName(QStringLiteral("Frm_InitInfo"));
    setWindowTitle(QStringLiteral("系统初始化"));
    setFixedSize(FormSize);

    Img_Init = new QLabel(this);
    Img_Init->setObjectName(QStringLiteral("Img_Init"));
    Img_Init->setGeometry(QRect(QPoint(0, 0), FormSize));
    Img_Init->setScaledContents(true);
    // The built-in resource picture is set first, so the splash has an image even when the file
    // below cannot be read.
    Img_Init->setPixmap(QPixmap(QStringLiteral(":/main/Init.jpg")));

    Lb_Info = new QLabel(this);
    Lb_Info->setObjectName(QStringLiteral("Lb_Info"));
    Lb_Info->setGeometry(16, 318, 520, 24);
    QFont infoFont;
    infoFont.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC")});
    infoFont.setPixelSize(16);
    infoFont.setBold(true);
    Lb_Info->setFont(infoFont);
    QPalette infoPalette = Lb_Info->palette();
    infoPalette.setColor(QPalette::WindowText, Qt::red);
    Lb_Info->setPalette(infoPalette);

    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setGeometry(16, 348, 520, 14);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);

    Timer_Init = new QTimer(this);
    Timer_Init->setObjectName(QStringLiteral("Timer_Init"));
    Timer_Init->setSingleShot(true);
    Timer_Init->setInterval(1000);
    connect(Timer_Init, &QTimer::timeout, this, &TFrm_InitInfo::Timer_InitTimer);
    Timer_Gif = new QTimer(this);
    Timer_Gif->setObjectName(QStringLiteral("Timer_Gif"));
    Timer_Gif->setInterval(1000);
    connect(Timer_Gif, &QTimer::timeout, this, &TFrm_InitInfo::Timer_GifTimer);

    const QString picture = TSysOper::GetAppPath() + QStringLiteral("Image/Init.jpg");
    QImageReader reader(picture);
    const QImage image = reader.read();
    // A picture file that cannot be read is only logged with the reader's error, and the resource
    // picture stays.
    if (image.isNull())
        TFileOper::WriteLog(QStringLiteral("加载初始化窗体图片失败,错误:") + picture + QLatin1Char(' ') +
                            reader.errorString());
    else
        Img_Init->setPixmap(QPixmap::fromImage(image));
    // Read whatever became of the picture: every failure prompt names this number.
    CompanyTel =
        TFileOper::ReadIniFile(TDM_Main::ConfigIniPath(), QStringLiteral("SysInfo"), QStringLiteral("CompanyTel"))
            .trimmed();

    // The splash is centred on the primary screen's available area; without a primary screen it
    // keeps its default position.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TFrm_InitInfo::~TFrm_InitInfo() = default;

void TFrm_InitInfo::setStartDelay(int ms)
{
    // Negative delays are clamped to 0, which starts the thread on the first timer pass after
    // showing.
    Timer_Init->setInterval(qMax(0, ms));
}

void TFrm_InitInfo::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TFrm_InitInfo::FormShow()
{
    InitOk = false;
    ProgressBar->setValue(0);
    Timer_Gif->start();
    // An existing thread means the initialisation has already run or is running, so a second show
    // only restarts the animation and never starts another thread.
    if (!m_thread)
        Timer_Init->start();
}

void TFrm_InitInfo::Timer_InitTimer()
{
    Timer_Init->stop();
    // The thread is owned by m_thread and so lives as long as the dialog.
    m_thread = std::make_unique<TInitThread>(this);
    m_thread->start();
}

void TFrm_InitInfo::Timer_GifTimer()
{
    // The bar moves one step per second and wraps around: at 100 the next value, 101, exceeds the
    // maximum, so it restarts at 0.
    const int next = ProgressBar->value() + 1;
    ProgressBar->setValue(next > ProgressBar->maximum() ? ProgressBar->minimum() : next);
}

QString TFrm_InitInfo::withTel(const QString& text) const
{
    // Every failure prompt ends with the telephone number read from Config.ini in the constructor.
    return text + QStringLiteral("\n客服电话:") + CompanyTel;
}

void TFrm_InitInfo::finish(bool ok)
{
    InitOk = ok;
    // From here on reject is let through, so the dialog can close once the result is decided.
    m_finishing = true;
    Timer_Gif->stop();
    // done ends the exec() call in TFrm_Main::InitSystem, which then reads InitOk.
    done(ok ? QDialog::Accepted : QDialog::Rejected);
}

void TFrm_InitInfo::reject()
{
    if (m_finishing)
        QDialog::reject();
}

void TFrm_InitInfo::WndProc(TMessage& message)
{
    switch (message.Msg) {
    case WindowMessage::ConnectingDb:
        Lb_Info->setText(QStringLiteral("正在连接数据库,请稍候..."));
        break;
    case WindowMessage::DbConnectFailed: {
        // The connection is the DBConn line of Config.ini, its password DbPassword of
        // Install.ini: say which file to mend and open it.
        const bool password = message.WParam == 1;
        const QString configIni = password ? TDM_Main::InstallIniPath() : TDM_Main::ConfigIniPath();
        TTrainPublic::ShowBox(PromptSink::Kind::Warning, QStringLiteral("提示"),
                              password
                                  ? QStringLiteral("连接数据库失败,数据库拒绝了密码\n请在文件 ") + configIni +
                                        QStringLiteral(" 的 [Install] 节中修改 DbPassword")
                                  : QStringLiteral("连接数据库失败,请配置数据库连接") + QStringLiteral("\n请在文件 ") +
                                        configIni + QStringLiteral(" 的 [SysInfo] 节中配置 DBConn"));
        // The file named in the prompt is opened with the desktop's handler. If that fails, the
        // initialisation still ends, and only the log records why.
        if (!ProcessLauncher::instance().openWithDesktop(configIni))
            TFileOper::WriteLog(QStringLiteral("打开数据库连接配置文件失败,错误:") +
                                ProcessLauncher::instance().errorString());
        finish(false);
        break;
    }
    case WindowMessage::FetchingServiceConfig:
        Lb_Info->setText(QStringLiteral("正在获取服务端配置信息,请稍候..."));
        break;
    case WindowMessage::CheckingDbVersion:
        Lb_Info->setText(QStringLiteral("正在验证数据库版本信息,请稍候..."));
        break;
    case WindowMessage::DbUpgradeFailed:
        TTrainPublic::ShowBox(PromptSink::Kind::Warning, QStringLiteral("提示"),
                              withTel(QStringLiteral("升级数据库失败")));
        finish(false);
        break;
    case WindowMessage::InstallInfoFailed:
        // ConfigKeyDiffers gets its own prompt naming the ConfigKey entry; every other code gets
        // the general install-information prompt.
        if (message.WParam == TInitThread::ConfigKeyDiffers)
            TTrainPublic::ShowError(withTel(QStringLiteral("配置密钥与数据库不一致,无法登录系统\n请将文件 ") +
                                            TDM_Main::InstallIniPath() +
                                            QStringLiteral(" 中的 ConfigKey 改为其他工作站所用的密钥")));
        else
            TTrainPublic::ShowError(withTel(QStringLiteral("读取安装信息失败,无法登录系统\n请检查文件 ") +
                                            TDM_Main::InstallIniPath() + QStringLiteral(" 并查看日志")));
        finish(false);
        break;
    case WindowMessage::InitError:
        TTrainPublic::ShowError(withTel(QStringLiteral("初始化系统失败,无法登录系统")));
        finish(false);
        break;
    case WindowMessage::InitDone:
        // This is the only message that ends the splash with success.
        finish(true);
        break;
    // Unknown messages are ignored, and the splash keeps waiting.
    default:
        break;
    }
}
