/*
 * Checks TManualParams::Parse against argument lists in the layout the gate program writes: full,
 * shortened, lengthened and with single positions changed. For every row it compares the success
 * flag, whether an error text was set, four parsed fields and the number of warnings collected in
 * told. Every row also makes sure that no warning contains the password text.
 */
#include "ManualParams.h"

#include <QTest>

// ManualDesk's command line as GateStation writes it, and as it must not be misread.
class ManualParamsTest : public QObject
{
    Q_OBJECT

private slots:
    void commandLine_data();
    void commandLine();
};

namespace {
// A server name of the form the parser accepts as a gate handle; the numeric and path rows below
// change only this position.
const QString Server = QStringLiteral("kestrel-GateStation-0123456789abcdef");
}

void ManualParamsTest::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("runs");
    QTest::addColumn<QString>("handle");
    QTest::addColumn<QString>("companyId");
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QString>("userPhone");
    QTest::addColumn<int>("warnings");

    // Ten positions: the server is at 0, the company id at 3, the user name at 7, the phone at 8,
    // and the last one is left empty.
    const QStringList full = {Server,
                              QStringLiteral("JCZ"),
                              QStringLiteral("3201001"),
                              QStringLiteral("3201000001"),
                              QStringLiteral("I01"),
                              QStringLiteral("U1"),
                              QStringLiteral("1001"),
                              QStringLiteral("演示操作员"),
                              QStringLiteral("13800000000"),
                              QString()};
    // An empty list is refused with an error, and every field stays empty.
    QTest::newRow("none") << QStringList() << false << QString() << QString() << QString() << QString() << 0;
    QTest::newRow("as GateStation passes it") << full << true << Server << QStringLiteral("3201000001")
                                              << QStringLiteral("演示操作员") << QStringLiteral("13800000000") << 0;
    // Only the first four positions are given. Parsing still succeeds, the later fields read
    // empty, and no warning is raised.
    QTest::newRow("missing positions read empty")
        << full.mid(0, 4) << true << Server << QStringLiteral("3201000001") << QString() << QString() << 0;
    // Two surplus arguments produce a single warning, not one each.
    QTest::newRow("extra positions ignored")
        << (full + QStringList{QStringLiteral("x"), QStringLiteral("y")}) << true << Server
        << QStringLiteral("3201000001") << QStringLiteral("演示操作员") << QStringLiteral("13800000000") << 1;
    QStringList numeric = full;
    numeric[0] = QStringLiteral("1312");
    // A number in position 0 gives an empty handle and a warning, but does not stop the run.
    QTest::newRow("numeric window handle is no server")
        << numeric << true << QString() << QStringLiteral("3201000001") << QStringLiteral("演示操作员")
        << QStringLiteral("13800000000") << 1;
    QStringList path = full;
    path[0] = QStringLiteral("/tmp/kestrel-GateStation-0123456789abcdef");
    // A path in position 0 is not taken as a server name, even though it ends with the valid name.
    QTest::newRow("a socket path is no server") << path << true << QString() << QStringLiteral("3201000001")
                                                << QStringLiteral("演示操作员") << QStringLiteral("13800000000") << 1;
    QStringList password = full;
    // A non-empty last position is dropped with a warning. The check below makes sure its value
    // does not appear in any warning.
    password[9] = QStringLiteral("secret");
    QTest::newRow("a password on the command line is ignored")
        << password << true << Server << QStringLiteral("3201000001") << QStringLiteral("演示操作员")
        << QStringLiteral("13800000000") << 1;
}

void ManualParamsTest::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, runs);
    QFETCH(QString, handle);
    QFETCH(QString, companyId);
    QFETCH(QString, userName);
    QFETCH(QString, userPhone);
    QFETCH(int, warnings);

    TManualParams params;
    QString error;
    QStringList told;
    QCOMPARE(TManualParams::Parse(arguments, params, error, told), runs);
    // An error text is set exactly when parsing fails.
    QCOMPARE(error.isEmpty(), runs);
    QCOMPARE(params.GateWindowHandle, handle);
    QCOMPARE(params.CompanyId, companyId);
    QCOMPARE(params.UserName, userName);
    QCOMPARE(params.UserPhone, userPhone);
    QCOMPARE(told.size(), warnings);
    // Nothing of a password ever reaches the log.
    QVERIFY(!told.join(QLatin1Char(' ')).contains(QLatin1String("secret")));
}

QTEST_GUILESS_MAIN(ManualParamsTest)
#include "test_manualparams.moc"
