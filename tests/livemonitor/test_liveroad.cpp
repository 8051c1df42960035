/*
 * Tests the whole path from a registration to the separate LiveMonitor process: with the terminal
 * list and query settings written into a test home, TSatelliteClients starts the monitor, a card
 * is registered through TLPersonOper, and the monitor's own log line must show the new id within
 * two seconds. monitorsOf finds the monitor's processes by reading /proc, so the test depends on a
 * Linux-style /proc. The monitor is told which home to use through its environment, which is also
 * how monitorsOf tells this test's copy apart from others. All monitors of the home are sent
 * SIGTERM at the end, and the test waits until they are gone.
 */
#include "LPersonOper.h"
#include "MainDataModule.h"
#include "MessageChannel.h"
#include "SatelliteClients.h"
#include "TestDatabase.h"
#include "TestImages.h"
#include "TestLog.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTest>

#include <csignal>
#include <memory>

namespace {
// The LiveMonitor processes started on this home (other homes' copies are left alone).
QList<qint64> monitorsOf(const QString& home)
{
    // Only entries whose name is a number are processes; the executable's file name must be
    // LiveMonitor, and its environment must contain the exact KESTREL_HOME entry for this home.
    QList<qint64> pids;
    const QByteArray marker = "KESTREL_HOME=" + QFile::encodeName(home);
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget().section('/', -1) !=
                           QLatin1String("LiveMonitor"))
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(marker))
            pids << pid;
    }
    return pids;
}
} // namespace

// GateStation starts the real LiveMonitor; a card registered afterwards is on its screen
// within two seconds.
class LiveRoadTest : public QObject
{
    Q_OBJECT

private slots:
    void registeredCardShowsWithinTwoSeconds();
};

void LiveRoadTest::registeredCardShowsWithinTwoSeconds()
{
    TestDataModules db(TestDatabase::Backend::Sqlite);
    QVERIFY2(db.isReady(), qPrintable(db.errorText()));
    const TestHome& home = db.database().home();
    const QString terminal = DM_Main->InstallInfo.TerminalNum();
    // The terminal list and the QueryList settings tick this machine's terminal with both
    // card-reading and manual kinds, so the new registration falls inside the monitor's choice.
    home.write(QStringLiteral("Config/ZJList.txt"), (terminal + QStringLiteral("-本机\n")).toUtf8());
    QVERIFY(TDM_Main::WriteConfigIni(QStringLiteral("QueryList"), QStringLiteral("ZJList"), terminal));
    QVERIFY(TDM_Main::WriteConfigIni(QStringLiteral("QueryList"), QStringLiteral("Rdz"), QStringLiteral("1")));
    QVERIFY(TDM_Main::WriteConfigIni(QStringLiteral("QueryList"), QStringLiteral("Manual"), QStringLiteral("1")));
    // The built monitor is linked into the home, where StartQueryClient is expected to find it.
    QVERIFY(QFile::link(QStringLiteral(KESTREL_LIVEMONITOR), home.file(QStringLiteral("LiveMonitor"))));
    // Prompts the monitor would show are written to this file instead; the check after
    // registration expects none.
    qputenv("KESTREL_PROMPT_LOG", QFile::encodeName(home.file(QStringLiteral("prompts.txt"))));
    const QString homePath = QDir(home.path()).absolutePath();

    TSatelliteClients::StartQueryClient();
    // Running once its message server answers.
    QTRY_VERIFY_WITH_TIMEOUT(TMessageChannel::Send(TMessageChannel::ServerName(TSatelliteClients::LiveMonitor),
                                                   WindowMessage::BringToFront, 0, 0, nullptr, nullptr, 500),
                             20000);
    // Exactly one monitor must be running for this home.
    QCOMPARE(monitorsOf(homePath).size(), 1);

    TLPersonInfo person;
    const QString id =
        terminal + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral("L01");
    TLPersonOper oper;
    person.PersonId = id;
    person.Name = QStringLiteral("赵六");
    person.Sex = QStringLiteral("1");
    person.BirthDay = QStringLiteral("19850307");
    person.Nation = QStringLiteral("01");
    person.CardType = QStringLiteral("11");
    person.CardNum = QStringLiteral("110101198503070013");
    person.TerminalNum = terminal;
    person.CollectType = QStringLiteral("0");
    person.CardPhoto = solidJpeg(Qt::darkCyan);
    QElapsedTimer clock;
    clock.start();
    // The registration counts itself, in its own transaction.
    QVERIFY(oper.Func_AddPersionInfo(person));
    // The monitor logs the id of the newest registration it shows; the test allows 2 seconds from
    // the call that adds the person.
    QTRY_VERIFY_WITH_TIMEOUT(todaysLog().contains(QStringLiteral("显示最新登记人员,编号:") + id), 2000);
    qInfo("shown after %lld ms", clock.elapsed());
    QVERIFY(!QFile::exists(home.file(QStringLiteral("prompts.txt"))));

    for (qint64 pid : monitorsOf(homePath))
        ::kill(pid_t(pid), SIGTERM);
    QTRY_VERIFY_WITH_TIMEOUT(monitorsOf(homePath).isEmpty(), 5000);
}

QTEST_GUILESS_MAIN(LiveRoadTest)
#include "test_liveroad.moc"
