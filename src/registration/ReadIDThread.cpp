#include "ReadIDThread.h"

#include "ConfigDataModule.h"
#include "DbSession.h"
#include "FileOper.h"
#include "MainDataModule.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>

#include <exception>
#include <memory>

namespace {
QPointer<TReadIDThread> s_current;

// Pauses are cut into slices so that a cleared flag ends the thread quickly.
constexpr int PauseSliceMs = 50;
// How long region lookups rest after the database was found away.
constexpr qint64 RegionRetryMs = 30000;

void setReadingEnabled(bool on)
{
    if (DM_Main)
        DM_Main->ReadingEnabled = on;
}
} // namespace

TReadIDThread::Settings TReadIDThread::Settings::FromDataModules()
{
    Settings s;
    if (DM_Main) {
        s.ReaderModel = DM_Main->InstallInfo.ReaderModel.trimmed();
        s.Env.ReaderDataDir = DM_Main->InstallInfo.ReaderDataDir;
        s.Env.ReaderReady = &DM_Main->ReaderReady;
    }
    if (DM_Config) {
        s.Port = DM_Config->ReaderPort;
        s.Baud = DM_Config->ReaderBaud;
        s.IntervalMs = DM_Config->S0024;
        // While the database is away a card is not held up by connection attempts: after a
        // failure the lookup waits a while; the saving thread looks the region up again.
        auto away = std::make_shared<QElapsedTimer>();
        s.Env.RegionName = [away](const QString& code) -> std::optional<QString> {
            const QString connection = DbSession::currentName();
            if (!DM_Config)
                return std::nullopt;
            if (away->isValid() && away->elapsed() < RegionRetryMs)
                return std::nullopt;
            if (!DbSession::isOpen(connection) && !DbSession::open(connection)) {
                away->start();
                return std::nullopt;
            }
            bool failed = false;
            const QString name = DM_Config->GetRegionNameEx(code, &failed);
            if (failed) {
                away->start();
                return std::nullopt;
            }
            away->invalidate();
            return name;
        };
    }
    if (s.IntervalMs < 100 || s.IntervalMs > 5000)
        s.IntervalMs = 200;
    return s;
}

TReadIDThread::TReadIDThread(QObject* window, std::shared_ptr<TCardInfo> card, PhotoHandOver photo,
                             TerminationHandler onTerminate, const Settings& settings)
    : m_window(window), m_card(std::move(card)), m_photo(std::move(photo)), m_settings(settings)
{
    if (DM_Main)
        DM_Main->ReaderThreadAlive = true;
    s_current = this;
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    if (window && onTerminate)
        connect(this, &QThread::finished, window,
                [handler = std::move(onTerminate), failed = m_failed] { handler(*failed); });

    m_reader = TIdCard::Create(m_settings.ReaderModel, m_settings.Port, m_settings.Env);
    if (!m_reader)
        readerFailed();
    start();
}

TReadIDThread::~TReadIDThread()
{
    // A thread that is still running cannot be freed safely; the owner never gets here then
    // because the object frees itself after its end.
    wait();
    if (s_current == this && DM_Main)
        DM_Main->ReaderThreadAlive = false;
    if (m_reader)
        m_reader->ClosePort(m_settings.Port);
}

TReadIDThread* TReadIDThread::Current()
{
    return s_current.data();
}

void TReadIDThread::StopAndWait()
{
    setReadingEnabled(false);
    QPointer<TReadIDThread> thread = s_current;
    if (!thread)
        return;
    if (!thread->isFinished()) {
        QEventLoop loop;
        connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // After the program's event loop its deferred deletion would never come: the port would
    // stay open.
    delete thread.data();
}

void TReadIDThread::run()
{
    // Region names are looked up while a card is read, on this thread's own connection.
    DbThreadConnection connection(ConnectionName);
    try {
        send(WindowMessage::PlaceCard);
        try {
            if (m_settings.ReaderModel == QLatin1String("1"))
                readLoop(false);
            else if (m_settings.ReaderModel == QLatin1String("3"))
                readLoop(true);
            else {
                TFileOper::WriteLog(QStringLiteral("未知读卡器类型:") + m_settings.ReaderModel);
                *m_failed = true;
            }
        } catch (const std::exception& e) {
            TFileOper::WriteLog(QStringLiteral("读二代证信息失败,函数ReadIDCardInfo中错误:") +
                                QString::fromLocal8Bit(e.what()));
            *m_failed = true;
        }
    } catch (const std::exception& e) {
        TFileOper::WriteLog(QStringLiteral("读卡线程出错,错误:") + QString::fromLocal8Bit(e.what()));
        readerFailed();
    }
}

void TReadIDThread::readerFailed()
{
    *m_failed = true;
    setReadingEnabled(false);
}

bool TReadIDThread::readingWanted() const
{
    return DM_Main && DM_Main->ReadingEnabled && !DM_Main->StopFlag;
}

void TReadIDThread::readLoop(bool reopenEachPass)
{
    const int port = m_settings.Port;
    if (!m_reader) {
        *m_failed = true;
        return;
    }
    const bool ready = reopenEachPass
                           // The second family's reader reports at its creation whether it took its parameters.
                           ? DM_Main && DM_Main->ReaderReady
                           : m_reader->OpenPort(port, m_settings.Baud) == 1;
    if (!ready) {
        send(WindowMessage::ReaderPortFailed);
        readerFailed();
        return;
    }

    QElapsedTimer sinceCheck;
    sinceCheck.start();
    while (readingWanted()) {
        bool found = false;
        if (reopenEachPass) {
            const bool open = m_reader->OpenPort(port, m_settings.Baud) == 1;
            found = open && m_reader->FindCard(port) == 1;
            if (found)
                readPlacedCard();
            m_reader->ClosePort(port);
            if (!open && readingWanted()) {
                portLost(port);
                return;
            }
        } else if (m_reader->FindCard(port) == 1) {
            found = true;
            readPlacedCard();
        } else if (sinceCheck.hasExpired(PortCheckMs) && readingWanted()) {
            m_reader->ClosePort(port);
            if (m_reader->OpenPort(port, m_settings.Baud) != 1) {
                portLost(port);
                return;
            }
            sinceCheck.start();
        }
        if (found)
            sinceCheck.start();
        pause();
    }
}

void TReadIDThread::portLost(int port)
{
    // A reader unplugged while waiting for cards: "place a card" would be a lie from now on.
    TFileOper::WriteLog(QStringLiteral("读卡器连接中断,端口") + QString::number(port) + QStringLiteral("无法打开"));
    send(WindowMessage::ReaderPortFailed);
    readerFailed();
}

void TReadIDThread::readPlacedCard()
{
    send(WindowMessage::ReadingCard);
    if (m_reader->ReadCard(m_settings.Port, *m_card) != 1) {
        send(WindowMessage::CardReadError);
        return;
    }
    const QByteArray photo = m_card->PhotoData;
    if (!m_card->PhotoFile.isEmpty())
        QFile::remove(m_card->PhotoFile);
    QMetaObject::invokeMethod(
        this,
        [this, photo] {
            if (m_window && m_photo)
                m_photo(photo);
        },
        Qt::BlockingQueuedConnection);
    send(WindowMessage::CardRead);
}

void TReadIDThread::send(WindowMessage message)
{
    // Delivered through this object, which lives on the screen's thread: there the screen's
    // pointer can be checked without a race, and a closed screen simply gets nothing.
    QMetaObject::invokeMethod(
        this,
        [this, message] {
            if (m_window)
                SendMessage(m_window, message);
        },
        Qt::BlockingQueuedConnection);
}

void TReadIDThread::pause()
{
    for (int waited = 0; waited < m_settings.IntervalMs && readingWanted(); waited += PauseSliceMs)
        msleep(static_cast<unsigned long>(qMin(PauseSliceMs, m_settings.IntervalMs - waited)));
}
