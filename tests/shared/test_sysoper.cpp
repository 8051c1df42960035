/*
 * Checks TSysOper's process-level helpers: the application home path and its environment override,
 * the version string, initials of Chinese text, the local IPv4 address, and URL opening. URL
 * opening goes through a recording launcher that captures success, failure and the log line
 * written on failure. The last test uses the real ProcessLauncher to see what it reports when a
 * start fails.
 */
#include "FileOper.h"
#include "FixedClock.h"
#include "Gbk.h"
#include "RecordingLauncher.h"
#include "SysOper.h"
#include "TestHome.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTest>

class TestSysOper : public QObject
{
    Q_OBJECT
private slots:
    void appPathIsTheHome();
    void appPathWithoutHomeIsTheProgramDirectory();
    void versionHasFourNumbers();
    void strPyGivesInitials();
    void localIpIsDottedIpv4();
    void openUrl_data();
    void openUrl();
    void openUrlFailureIsLogged();
    void systemLauncherReportsWhyItFailed();
};

void TestSysOper::appPathIsTheHome()
{
    TestHome home;
    QVERIFY(home.path().endsWith(QLatin1Char('/')));
    QCOMPARE(TSysOper::GetAppPath(), home.path());
    // A home given without the trailing slash still yields one.
    qputenv("KESTREL_HOME", home.path().chopped(1).toLocal8Bit());
    QCOMPARE(TSysOper::GetAppPath(), home.path());
}

void TestSysOper::appPathWithoutHomeIsTheProgramDirectory()
{
    // The variable is restored before the comparison, because a failing QCOMPARE returns at once
    // and would leave it unset for the following tests; an empty previous value is not put back.
    const QByteArray previous = qgetenv("KESTREL_HOME");
    qunsetenv("KESTREL_HOME");
    const QString path = TSysOper::GetAppPath();
    if (!previous.isEmpty())
        qputenv("KESTREL_HOME", previous);
    QCOMPARE(path, QCoreApplication::applicationDirPath() + QLatin1Char('/'));
}

void TestSysOper::versionHasFourNumbers()
{
    const QString version = TSysOper::GetVersion();
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$")).match(version).hasMatch(),
             qPrintable(version));
    // The build's KESTREL_VERSION must be the prefix of the four-part version.
    QVERIFY2(version.startsWith(QStringLiteral(KESTREL_VERSION)), qPrintable(version));
}

void TestSysOper::strPyGivesInitials()
{
    // Each Chinese character becomes its lower-case initial, while the blank, letters and digits
    // pass through unchanged.
    QCOMPARE(TSysOper::GetStrPy(QStringLiteral("张三 A1")), QStringLiteral("zs A1"));
    QCOMPARE(TSysOper::GetStrPy(QString()), QString());
    // Characters beyond GBK (four bytes) are stepped over whole: the next one keeps its initial.
    // 㐀 (qiū) has a reading, 𠀾 and 😀 have none and stay as they are.
    QCOMPARE(TSysOper::GetStrPy(QStringLiteral("㐀𠀾张三😀李")), QStringLiteral("q𠀾zs😀l"));
}

void TestSysOper::localIpIsDottedIpv4()
{
    for (bool last : {false, true}) {
        const QString ip = TSysOper::GetLocalIP(last);
        QHostAddress address;
        QVERIFY2(address.setAddress(ip), qPrintable(ip));
        QCOMPARE(address.protocol(), QAbstractSocket::IPv4Protocol);
        // Counting three dots insists on the full four-part dotted form for both values of the
        // flag.
        QCOMPARE(ip.count(QLatin1Char('.')), 3);
    }
}

void TestSysOper::openUrl_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("opened");
    // The address is trimmed before it is opened, and a blank one opens nothing.
    QTest::newRow("trimmed") << "  http://www.example.com  " << QStringList{"http://www.example.com"};
    QTest::newRow("blank does nothing") << "   " << QStringList{};
    QTest::newRow("empty does nothing") << "" << QStringList{};
}

void TestSysOper::openUrl()
{
    QFETCH(QString, address);
    QFETCH(QStringList, opened);
    RecordingLauncher::Scope launcher;
    TSysOper::OpenURL(address);
    QCOMPARE(launcher.log->opened, opened);
    // OpenURL must open the address and never start a program.
    QCOMPARE(launcher.log->started, QStringList());
}

void TestSysOper::openUrlFailureIsLogged()
{
    TestHome home;
    // The fixed clock picks both the log file name, yyyyMMdd.txt under LogFiles, and the timestamp
    // that starts the line; the file is read as GBK and the entry ends with CRLF.
    FixedClockScope clock(QDateTime(QDate(2024, 3, 9), QTime(7, 5, 3)));
    RecordingLauncher::Scope launcher;
    launcher.log->fails = true;
    TSysOper::OpenURL(QStringLiteral("http://x "));
    QCOMPARE(Gbk::decode(home.read(QStringLiteral("LogFiles/20240309.txt"))),
             QStringLiteral("2024-03-09 07:05:03-----MAIN: 调用IE打开地址失败,地址:http://x ; "
                            "TSysOper->OpenURL中错误:no handler\r\n"));
}

void TestSysOper::systemLauncherReportsWhyItFailed()
{
    auto& launcher = ProcessLauncher::instance();
    // Starting a program that does not exist fails, and errorString must name the program followed
    // by a non-empty reason.
    QVERIFY(!launcher.startDetached(QStringLiteral("/nonexistent/kestrel-program"), {QStringLiteral("x")}));
    QVERIFY2(launcher.errorString().startsWith(QStringLiteral("/nonexistent/kestrel-program: ")),
             qPrintable(launcher.errorString()));
    QVERIFY(launcher.errorString().size() > QStringLiteral("/nonexistent/kestrel-program: ").size());
}

QTEST_GUILESS_MAIN(TestSysOper)
#include "test_sysoper.moc"
