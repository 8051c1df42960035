/*
 * Drives TReadIDThread against a simulated card reader kept in the test database home, with
 * Receiver standing in for the window that gets its messages and two lambdas recording the photo
 * hand-over and the end of the thread. initTestCase builds the database and data modules once.
 * init reinstalls the simulator with no card and the reader plugged in, and resets the recorders.
 * Each test starts a thread through start(), may place a card, then polls the recorded events with
 * QTRY macros because the thread reports asynchronously. waitForEnd confirms one termination
 * callback and that the thread and its alive flag are gone.
 */
#include "ConfigDataModule.h"
#include "MainDataModule.h"
#include "ReadIDThread.h"
#include "SampleCard.h"
#include "TestDatabase.h"
#include "TestLog.h"

#include <QDir>
#include <QGuiApplication>
#include <QTest>

#include <memory>

namespace {
constexpr int Port = 1001;

// Stands in for the collection screen: records the messages and the photo hand-over in the
// order they arrive, on the user-interface thread.
class Receiver : public QObject, public TMessageTarget
{
public:
    // Messages are recorded as their decimal codes, so tests compare strings such as "5135". For
    // the CardRead message it also records the number held by the card object shared with the
    // thread.
    void WndProc(TMessage& message) override
    {
        // A failing QVERIFY only returns from this handler; the test functions see the effect
        // through the missing event.
        QVERIFY(QThread::currentThread() == qApp->thread());
        events << QString::number(int(message.Msg));
        if (message.Msg == WindowMessage::CardRead && card)
            numbersRead << card->IDCardNo;
    }

    QStringList events;
    QStringList numbersRead;
    // Replaced with a new object by start() for each thread, so numbers from an earlier thread's
    // card never carry over.
    std::shared_ptr<TCardInfo> card;
};
} // namespace

class ReadIDThreadTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void placedCardIsHandedOverBeforeCardRead();
    void rejectedCardSendsReadErrorAndReadingGoesOn();
    void unpluggedReaderSendsPortFailedAndStops();
    void secondFamilyWithoutParametersSendsPortFailed();
    void unknownModelIsLoggedAndEnds();
    void clearingReadingEnabledEndsTheThread();
    void stopAndWaitReturnsOnceTheThreadHasEnded();

private:
    TReadIDThread* start(const QString& model);
    void place(const ReaderSim::CardFace& card);
    // Waits for the termination handler; readerFailed: what it must have been told.
    void waitForEnd(bool readerFailed);

    QString m_workingDir;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TDM_Main> m_main;
    std::unique_ptr<TDM_Config> m_config;
    std::unique_ptr<Receiver> m_receiver;
    QStringList m_photos;
    // waitForEnd requires exactly 1, so a second termination callback for one thread fails the
    // test.
    int m_terminations = 0;
    // Holds the flag from the most recent termination callback only.
    bool m_readerFailed = false;
};

void ReadIDThreadTest::initTestCase()
{
    // The first family's reader moves the working directory into the home.
    m_workingDir = QDir::currentPath();
    m_db = std::make_unique<TestDatabase>(TestDatabase::Backend::Sqlite);
    QVERIFY2(m_db->isReady(), qPrintable(m_db->errorText()));
    m_main = std::make_unique<TDM_Main>();
    QVERIFY(DM_Main->ReadInstallInfo());
    QVERIFY(DM_Main->GetConnectionDB());
    m_config = std::make_unique<TDM_Config>();
}

void ReadIDThreadTest::init()
{
    // Each test starts with no log file, so todaysLog() in unknownModelIsLoggedAndEnds sees only
    // this test's entries.
    QFile::remove(TFileOper::LogFilePath());
    QString error;
    QVERIFY2(ReaderSim::installInto(m_db->home().path(), &error), qPrintable(error));
    QVERIFY(ReaderSim::removeCard(m_db->home().path()));
    QVERIFY(ReaderSim::setPlugged(m_db->home().path(), true));
    m_receiver = std::make_unique<Receiver>();
    m_photos.clear();
    m_terminations = 0;
    // Cleared so clearingReadingEnabledEndsTheThread can tell that the new thread itself set it.
    DM_Main->ReaderReady = false;
}

void ReadIDThreadTest::cleanup()
{
    // Stops any thread still running before the receiver is destroyed, since the thread was handed
    // a raw pointer to it and could otherwise post to freed memory or to the next test's receiver.
    TReadIDThread::StopAndWait();
    QTRY_VERIFY(!TReadIDThread::Current());
    m_receiver.reset();
    // Undoes the change of working directory made by the first family's reader.
    QDir::setCurrent(m_workingDir);
}

void ReadIDThreadTest::cleanupTestCase()
{
    // Torn down in reverse order of creation, so the database goes last.
    m_config.reset();
    m_main.reset();
    m_db.reset();
}

TReadIDThread* ReadIDThreadTest::start(const QString& model)
{
    // Settings come from the data modules and then have the model, port, baud rate and a 100 ms
    // interval overridden for the simulator.
    TReadIDThread::Settings settings = TReadIDThread::Settings::FromDataModules();
    settings.ReaderModel = model;
    settings.Port = Port;
    settings.Baud = 115200;
    settings.IntervalMs = 100;
    m_receiver->card = std::make_shared<TCardInfo>();
    // Set before construction; tests show that clearing it later makes the thread end without a
    // reader failure.
    DM_Main->ReadingEnabled = true;
    // Constructing the thread is enough to start it, since tests check ReaderThreadAlive right
    // after start(). It is not deleted here: stopAndWaitReturnsOnceTheThreadHasEnded shows the
    // thread object is freed without the test's help.
    auto* thread = new TReadIDThread(
        m_receiver.get(), m_receiver->card,
        [this](const QByteArray& jpeg) {
            // The photo callback stores only the JPEG size. It adds "photo" to the same list as
            // the messages, so its position relative to them can be checked.
            m_photos << QString::number(jpeg.size());
            m_receiver->events << QStringLiteral("photo");
        },
        [this](bool readerFailed) {
            ++m_terminations;
            m_readerFailed = readerFailed;
        },
        settings);
    return thread;
}

void ReadIDThreadTest::place(const ReaderSim::CardFace& card)
{
    QString error;
    QVERIFY2(ReaderSim::placeCard(m_db->home().path(), card, &error), qPrintable(error));
}

void ReadIDThreadTest::waitForEnd(bool readerFailed)
{
    // QTRY_COMPARE keeps processing events while it waits, which lets the callback delivered on
    // the main thread arrive. The checks run in order: callback, failure flag, then Current()
    // cleared and the alive flag false.
    QTRY_COMPARE(m_terminations, 1);
    QCOMPARE(m_readerFailed, readerFailed);
    QTRY_VERIFY(!TReadIDThread::Current());
    QVERIFY(!DM_Main->ReaderThreadAlive);
}

void ReadIDThreadTest::placedCardIsHandedOverBeforeCardRead()
{
    place(sampleCard());
    start(QStringLiteral("1"));
    QVERIFY(DM_Main->ReaderThreadAlive);
    QTRY_VERIFY(m_receiver->events.contains(QStringLiteral("5135")));
    // The first four entries must be two messages, then the photo, then the card-read message, so
    // the photo arrives before the card is reported.
    QCOMPARE(m_receiver->events.mid(0, 4), QStringList({QStringLiteral("5139"), QStringLiteral("5141"),
                                                        QStringLiteral("photo"), QStringLiteral("5135")}));
    QCOMPARE(m_receiver->numbersRead, QStringList({sampleCard().idNumber}));
    QCOMPARE(m_photos.size(), 1);
    QVERIFY(m_photos.first().toInt() > 0);
    // The photo reaches the callback in memory and no zp.jpg is left behind in the home.
    QVERIFY(!QFile::exists(m_db->home().file(QStringLiteral("zp.jpg"))));

    // The card stays on the reader: it is not reported again.
    DM_Main->ReadingEnabled = false;
    waitForEnd(false);
    // Although the card stayed on the reader for several 100 ms intervals, it was reported only
    // once.
    QCOMPARE(m_receiver->events.count(QStringLiteral("5135")), 1);
}

void ReadIDThreadTest::rejectedCardSendsReadErrorAndReadingGoesOn()
{
    ReaderSim::CardFace card = sampleCard();
    card.idNumber = QStringLiteral("44052419850307001"); // one digit short
    place(card);
    start(QStringLiteral("1"));
    // The malformed number produces 5137 and never 5135. The valid card placed next is then read
    // by the same thread, as m_terminations is still 0.
    QTRY_VERIFY(m_receiver->events.contains(QStringLiteral("5137")));
    QVERIFY(!m_receiver->events.contains(QStringLiteral("5135")));
    place(sampleCard());
    QTRY_VERIFY(m_receiver->events.contains(QStringLiteral("5135")));
    QCOMPARE(m_terminations, 0);
}

void ReadIDThreadTest::unpluggedReaderSendsPortFailedAndStops()
{
    QVERIFY(ReaderSim::setPlugged(m_db->home().path(), false));
    start(QStringLiteral("1"));
    waitForEnd(true);
    // An unplugged port yields exactly two messages and then ends the thread with readerFailed
    // true.
    QCOMPARE(m_receiver->events, QStringList({QStringLiteral("5139"), QStringLiteral("5136")}));
    // The thread clears ReadingEnabled itself when the port fails.
    QVERIFY(!DM_Main->ReadingEnabled);

    // Plugged in again, reading resumes only with a new thread.
    QVERIFY(ReaderSim::setPlugged(m_db->home().path(), true));
    place(sampleCard());
    m_receiver->events.clear();
    // A new thread with ReadingEnabled set again is needed to read the card once the reader is
    // back.
    start(QStringLiteral("1"));
    QTRY_VERIFY(m_receiver->events.contains(QStringLiteral("5135")));
}

void ReadIDThreadTest::secondFamilyWithoutParametersSendsPortFailed()
{
    // Without its library the second family's reader never takes its reading parameters.
    QVERIFY(QFile::remove(m_db->home().file(QStringLiteral("Lib/XZXDLL/libSynIDCardAPI.so"))));
    start(QStringLiteral("3"));
    waitForEnd(true);
    QCOMPARE(m_receiver->events, QStringList({QStringLiteral("5139"), QStringLiteral("5136")}));
    QVERIFY(!DM_Main->ReadingEnabled);
}

void ReadIDThreadTest::unknownModelIsLoggedAndEnds()
{
    start(QStringLiteral("7"));
    // Checked without waiting: for model "7", ReadingEnabled is already false when start()
    // returns.
    QVERIFY(!DM_Main->ReadingEnabled);
    waitForEnd(true);
    QCOMPARE(m_receiver->events, QStringList({QStringLiteral("5139")}));
    // The unknown model number is written to today's log.
    QVERIFY(todaysLog().contains(QStringLiteral("未知读卡器类型:7")));
}

void ReadIDThreadTest::clearingReadingEnabledEndsTheThread()
{
    start(QStringLiteral("3"));
    // For model "3", ReaderReady is already set when start() returns.
    QVERIFY(DM_Main->ReaderReady);
    QTRY_VERIFY(m_receiver->events.contains(QStringLiteral("5139")));
    DM_Main->ReadingEnabled = false;
    waitForEnd(false);
    // Ending through ReadingEnabled adds no message after the first one.
    QCOMPARE(m_receiver->events, QStringList({QStringLiteral("5139")}));
}

void ReadIDThreadTest::stopAndWaitReturnsOnceTheThreadHasEnded()
{
    // QPointer becomes null when the thread object is deleted, which lets the test observe the
    // deletion.
    const QPointer<TReadIDThread> thread = start(QStringLiteral("1"));
    QTRY_VERIFY(m_receiver->events.contains(QStringLiteral("5139")));
    TReadIDThread::StopAndWait();
    // Freed at once: its reader's port is closed before the program goes on to end.
    QVERIFY(!thread);
    QVERIFY(!TReadIDThread::Current());
    QVERIFY(!DM_Main->ReaderThreadAlive);
}

int main(int argc, char* argv[])
{
    // QGuiApplication supplies the main thread that Receiver checks, and the event processing that
    // the QTRY macros use.
    QGuiApplication app(argc, argv);
    ReadIDThreadTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_readidthread.moc"
