/*
 * Runs the kestrel-admin executable, whose path comes from the KESTREL_ADMIN definition, as a
 * child process with cipher arguments, and checks its exit code, standard output and standard
 * error. Each test creates a TestHome first. The expected hex strings are compared verbatim, so
 * they pin the exact key and cipher output, including the use of a ConfigKey from Install.ini when
 * one is present.
 */
#include "TestHome.h"

#include <QProcess>
#include <QTest>

// kestrel-admin's cipher command, run as the administrator runs it.
class TestCipherCommand : public QObject
{
    Q_OBJECT
private slots:
    void encryptAndDecrypt_data();
    void encryptAndDecrypt();
    void invalidHexFails();
    void installationKeyIsUsed();
    void missingArgumentsShowUsage();
};

namespace {
struct Result
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Waits up to 60 seconds. If the process does not finish or fails to start, the result keeps
// exitCode -1 and empty output, which fails the tests' comparisons.
Result admin(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(KESTREL_ADMIN), arguments);
    Result result;
    if (!process.waitForFinished(60000))
        return result;
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}
} // namespace

void TestCipherCommand::encryptAndDecrypt_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("hex");
    // Each row pairs a plaintext with its expected lowercase hex. The second row checks that UTF-8
    // input from the command line round-trips.
    QTest::newRow("ascii") << "12345678"
                           << "40da14bd70532e15";
    QTest::newRow("Chinese in UTF-8 on the terminal, GBK inside") << "你好"
                                                                  << "33cc1e040ff53c8a";
}

void TestCipherCommand::encryptAndDecrypt()
{
    QFETCH(QString, plain);
    QFETCH(QString, hex);
    TestHome home;
    const Result encrypted = admin({QStringLiteral("cipher"), QStringLiteral("encrypt"), plain});
    QCOMPARE(encrypted.exitCode, 0);
    QCOMPARE(encrypted.out, hex + u'\n');
    // Decrypting the uppercase form of the hex checks that hex input is accepted in either case.
    const Result decrypted = admin({QStringLiteral("cipher"), QStringLiteral("decrypt"), hex.toUpper()});
    QCOMPARE(decrypted.exitCode, 0);
    QCOMPARE(decrypted.out, plain + u'\n');
}

void TestCipherCommand::invalidHexFails()
{
    TestHome home;
    // 'g' is not a hex digit, so the command exits with 1, prints nothing on stdout and writes its
    // error message to stderr.
    const Result result = admin({QStringLiteral("cipher"), QStringLiteral("decrypt"), QStringLiteral("12g4")});
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.out, QString());
    QCOMPARE(result.err, QStringLiteral("错误：不是一个 Hex 字符串！\n"));
}

void TestCipherCommand::installationKeyIsUsed()
{
    TestHome home;
    TestHome environmentHome;
    home.write(QStringLiteral("Config/Install.ini"), "[Install]\nConfigKey=abc\n");
    // --home wins over the environment's home.
    const Result result = admin({QStringLiteral("cipher"), QStringLiteral("encrypt"), QStringLiteral("hello"),
                                 QStringLiteral("--home"), home.path()});
    QCOMPARE(result.exitCode, 0);
    // Without --home the same text encrypts to a different value, so the ConfigKey from the home
    // given by --home changed the result.
    QCOMPARE(result.out, QStringLiteral("67aacb3d0e67eda6\n"));
    const Result builtIn = admin({QStringLiteral("cipher"), QStringLiteral("encrypt"), QStringLiteral("hello")});
    QCOMPARE(builtIn.out, QStringLiteral("49f8b6aac1e90fe0\n"));
}

void TestCipherCommand::missingArgumentsShowUsage()
{
    TestHome home;
    // There are four malformed calls: no mode, no text, an unknown mode, and --home without a
    // value. Each must exit with 2 and print usage mentioning "cipher encrypt TEXT".
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("cipher")}, QStringList{QStringLiteral("cipher"), QStringLiteral("encrypt")},
          QStringList{QStringLiteral("cipher"), QStringLiteral("rot13"), QStringLiteral("x")},
          QStringList{QStringLiteral("cipher"), QStringLiteral("encrypt"), QStringLiteral("x"),
                      QStringLiteral("--home")}}) {
        const Result result = admin(arguments);
        QCOMPARE(result.exitCode, 2);
        QVERIFY2(result.err.contains(QStringLiteral("cipher encrypt TEXT")), qPrintable(result.err));
    }
}

QTEST_GUILESS_MAIN(TestCipherCommand)
#include "test_ciphercommand.moc"
