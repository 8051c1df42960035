/*
 * Starts the built gate station program as child processes on a prepared home and watches how they
 * end. The helper hands each process the home, an offscreen display and the file it writes its
 * prompts to through the environment. One test starts a second process while a first one answers
 * on its message server, and expects the second to write a warning and exit with 0 while the first
 * keeps answering. The other widens the read permissions of a sensitive file and expects the start
 * to stop with exit code 1 and an error prompt naming that file.
 */
#include "MessageChannel.h"
#include "TestDatabase.h"

#include <QFile>
#include <QProcess>
#include <QTest>

namespace {
QProcess* gateStation(const TestDatabase& db, const QString& promptLog, QObject* parent)
{
    // Parented to the test object, so the process is deleted with it; stderr is forwarded so the
    // child's output shows in the test output.
    auto* process = new QProcess(parent);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KESTREL_HOME"), db.home().path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("KESTREL_PROMPT_LOG"), db.home().file(promptLog));
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QStringLiteral(KESTREL_GATESTATION), {});
    return process;
}
} // namespace

// Two GateStation processes on one home: the second shows the box and ends, the first runs on.
class SecondInstanceTest : public QObject
{
    Q_OBJECT

private slots:
    void secondStartShowsTheBoxAndEnds();
    void fileReadableByOthersStopsTheStart_data();
    void fileReadableByOthersStopsTheStart();
};

void SecondInstanceTest::secondStartShowsTheBoxAndEnds()
{
    TestDatabase db(TestDatabase::Backend::Sqlite);
    QVERIFY2(db.isReady(), qPrintable(db.errorText()));
    QProcess* first = gateStation(db, QStringLiteral("first.txt"), this);
    QVERIFY(first->waitForStarted());
    // Running once it answers on its message server (it waits at the login from then on).
    const QString server = TMessageChannel::ServerName(QStringLiteral("GateStation"), db.home().path());
    bool answering = false;
    // Up to 300 tries, each send waiting up to a second with a 50 ms pause after a miss; the loop
    // also ends if the first process dies, so a crashed start fails instead of hanging.
    for (int i = 0; i < 300 && !answering && first->state() == QProcess::Running; ++i) {
        answering = TMessageChannel::Send(server, WindowMessage::BringToFront, 0, 0, nullptr, nullptr, 1000);
        if (!answering)
            QTest::qWait(50);
    }
    QVERIFY(answering);

    QProcess* second = gateStation(db, QStringLiteral("second.txt"), this);
    // The second start must end by itself with a normal exit and code 0.
    QVERIFY(second->waitForFinished(60000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    // Each prompt is one line of kind, title and text separated by tabs.
    QCOMPARE(QString::fromUtf8(db.home().read(QStringLiteral("second.txt"))),
             QStringLiteral("warning\t提示\tKestrel已经运行...\n"));

    QCOMPARE(first->state(), QProcess::Running);
    QVERIFY(TMessageChannel::Send(server, WindowMessage::BringToFront, 0, 0));
    first->terminate();
    QVERIFY(first->waitForFinished());
}

void SecondInstanceTest::fileReadableByOthersStopsTheStart_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("installation values") << QStringLiteral("Config/Install.ini");
    QTest::newRow("database") << QStringLiteral("Data/kestrel.db");
}

void SecondInstanceTest::fileReadableByOthersStopsTheStart()
{
    QFETCH(QString, file);
    TestDatabase db(TestDatabase::Backend::Sqlite);
    QVERIFY2(db.isReady(), qPrintable(db.errorText()));
    const QString path = db.home().file(file);
    // Adds group and other read permission to the file before the start.
    QVERIFY(QFile::setPermissions(path, QFile::permissions(path) | QFile::ReadGroup | QFile::ReadOther));

    QProcess* station = gateStation(db, QStringLiteral("prompts.txt"), this);
    QVERIFY(station->waitForFinished(60000));
    QCOMPARE(station->exitCode(), 1);
    const QString prompts = QString::fromUtf8(db.home().read(QStringLiteral("prompts.txt")));
    // The error prompt must name the file and the command-line option the test looks for.
    QVERIFY2(prompts.startsWith(QStringLiteral("error\t")) && prompts.contains(path) &&
                 prompts.contains(QStringLiteral("--fix-modes")),
             qPrintable(prompts));
}

QTEST_GUILESS_MAIN(SecondInstanceTest)
#include "test_secondinstance.moc"
