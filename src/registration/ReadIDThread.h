#pragma once

#include "CardInfo.h"
#include "IdCard.h"
#include "WindowMessage.h"

#include <QByteArray>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

// Polls the configured card reader and hands every card read to the collection screen.
// Messages go to the screen synchronously (the thread waits until the screen has handled
// them), so the next card is not looked for before the previous one is saved. Stops when
// DM_Main->ReadingEnabled is found false; frees itself when it has ended.
class TReadIDThread : public QThread
{
    Q_OBJECT

public:
    struct Settings
    {
        QString ReaderModel; // "1" first family, "3" second family
        int Port = 0;
        int Baud = 0;
        int IntervalMs = 200; // S0024
        TReaderEnv Env;

        // From the installation values, DM_Config's reader settings and S0024.
        static Settings FromDataModules();
    };

    // Runs on the screen's thread with the card's JPEG photo (empty when the card gave none),
    // just before CardRead is sent: the photo control belongs to that thread.
    using PhotoHandOver = std::function<void(const QByteArray& jpeg)>;
    // Runs on the screen's thread once the thread has ended, unless the screen is gone.
    // readerFailed: the reader could not be used or was lost; false when reading was stopped
    // on request (ReadingEnabled cleared by the program, or StopFlag).
    using TerminationHandler = std::function<void(bool readerFailed)>;

    // Sets ReaderThreadAlive, creates the reader and starts at once. The card record is shared
    // so that it outlives a screen closed in the middle of a read.
    TReadIDThread(QObject* window, std::shared_ptr<TCardInfo> card, PhotoHandOver photo, TerminationHandler onTerminate,
                  const Settings& settings = Settings::FromDataModules());
    ~TReadIDThread() override;

    // The thread that is running or about to be freed; null when none (user-interface thread).
    static TReadIDThread* Current();
    // Clears ReadingEnabled and handles events until the current thread has ended, then frees
    // it, which closes the reader's port. For the program's exit, before the data modules go:
    // a plain wait would block the screen that the thread is waiting for.
    static void StopAndWait();

    // How often the first family's reader, which answers "no card" alike whether a card is
    // missing or the reader is gone, has its port reopened to find out (milliseconds).
    static constexpr int PortCheckMs = 1000;

    // The worker's own connection, for the region names the readers look up.
    static inline const QString ConnectionName = QStringLiteral("reader");

protected:
    void run() override;

private:
    void readLoop(bool reopenEachPass);
    void portLost(int port);
    void readerFailed();
    bool readingWanted() const;
    void readPlacedCard();
    void send(WindowMessage message);
    void pause();

    QPointer<QObject> m_window;
    std::shared_ptr<TCardInfo> m_card;
    PhotoHandOver m_photo;
    Settings m_settings;
    std::unique_ptr<TIdCard> m_reader;
    // Read by the termination handler on the screen's thread after the run has ended.
    std::shared_ptr<std::atomic<bool>> m_failed = std::make_shared<std::atomic<bool>>(false);
};
