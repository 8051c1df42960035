/*
 * Runs the kestrel-admin executable through AdminRun and checks its GateStation-related behaviour.
 * init --demo must lay down both reader libraries, a readable logo and ManualDesk, while a plain
 * init lays down none of them. The signal command must exit 2 with its usage text on bad
 * arguments, and exit 1 with a "GateStation"-prefixed error when the home holds no GateStation.
 */
#include "AdminRun.h"

#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Copies the given environment and always adds KESTREL_SOURCE_DIR; both paths are macros fixed at
// build time.
AdminRun admin(const QStringList& args, const QMap<QString, QString>& variables = {})
{
    QMap<QString, QString> env = variables;
    env.insert(QStringLiteral("KESTREL_SOURCE_DIR"), QStringLiteral(KESTREL_SOURCE_DIR_FOR_TEST));
    return AdminRun::run(QStringLiteral(KESTREL_ADMIN), args, env);
}
} // namespace

// kestrel-admin's GateStation pieces: the demo home's reader and logo, and `signal`.
class AdminCommandsTest : public QObject
{
    Q_OBJECT

private slots:
    void demoHomeHasReaderAndLogo();
    void plainHomeHasNeither();
    void signalUsage_data();
    void signalUsage();
    void signalWithoutGateStation();
};

void AdminCommandsTest::demoHomeHasReaderAndLogo()
{
    QTemporaryDir home;
    const AdminRun run =
        admin({QStringLiteral("init"), QStringLiteral("--demo"), QStringLiteral("--home"), home.path()});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    QVERIFY(run.out.contains(QStringLiteral("demo-reader: ok")));
    QVERIFY(QFileInfo(home.filePath(QStringLiteral("Lib/HSDLL/libtermb.so"))).isFile());
    QVERIFY(QFileInfo(home.filePath(QStringLiteral("Lib/XZXDLL/libSynIDCardAPI.so"))).isFile());
    // QImage is null when the file is missing or cannot be decoded, so this checks that the logo
    // is a real image.
    QVERIFY(!QImage(home.filePath(QStringLiteral("Image/Logo.bmp"))).isNull());
    // GateStation's 手工录入 starts ManualDesk from the home.
    QVERIFY(QFileInfo(home.filePath(QStringLiteral("ManualDesk"))).isExecutable());
    QVERIFY(QFileInfo(home.filePath(QStringLiteral("ManualDesk.zip"))).isFile());
}

void AdminCommandsTest::plainHomeHasNeither()
{
    QTemporaryDir home;
    // A plain init takes company type, id and admin name as arguments, and the password through
    // the environment.
    const AdminRun run = admin({QStringLiteral("init"), QStringLiteral("--home"), home.path(),
                                QStringLiteral("--company-type"), QStringLiteral("JCZ"), QStringLiteral("--company-id"),
                                QStringLiteral("0000000009"), QStringLiteral("--admin-name"), QStringLiteral("admin")},
                               {{QStringLiteral("KESTREL_ADMIN_PASSWORD"), QStringLiteral("Admin123")}});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("Lib/HSDLL/libtermb.so"))));
    QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("Image/Logo.bmp"))));
    QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("ManualDesk"))));
}

void AdminCommandsTest::signalUsage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("too few") << QStringList({"signal", "4024", "4026"});
    QTest::newRow("not a number") << QStringList({"signal", "4024", "x", "1"});
    QTest::newRow("message out of range") << QStringList({"signal", "70000", "0", "0"});
    // 4294967297 is 2^32 + 1, past the largest unsigned 32-bit value, 4294967295.
    QTest::newRow("value beyond 32 bits") << QStringList({"signal", "4024", "4026", "4294967297"});
    // -2147483649 is one below the smallest signed 32-bit value.
    QTest::newRow("negative value beyond 32 bits") << QStringList({"signal", "4024", "-2147483649", "1"});
    QTest::newRow("unknown program") << QStringList({"signal", "4027", "0", "0", "--program", "Other"});
    QTest::newRow("--home without a folder") << QStringList({"signal", "4027", "0", "0", "--home"});
}

void AdminCommandsTest::signalUsage()
{
    QFETCH(QStringList, args);
    const AdminRun run = admin(args);
    // Exit code 2 marks a usage error, as distinct from the 1 that signalWithoutGateStation
    // expects for a runtime failure.
    QCOMPARE(run.code, 2);
    QVERIFY(run.err.contains(QStringLiteral("usage: kestrel-admin signal")));
}

void AdminCommandsTest::signalWithoutGateStation()
{
    QTemporaryDir home;
    // A fresh temporary home contains no GateStation.
    const AdminRun run = admin({QStringLiteral("signal"), QStringLiteral("4024"), QStringLiteral("4026"),
                                QStringLiteral("1"), QStringLiteral("--home"), home.path()});
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.startsWith(QStringLiteral("signal: GateStation: ")), qPrintable(run.err));
}

QTEST_GUILESS_MAIN(AdminCommandsTest)
#include "test_admincommands.moc"
