/*
 * Drives the helpers that start the two satellite programs of a home directory. A recording
 * launcher takes the place of real process starts, and a scripted prompt collects message boxes
 * instead of showing them. init gives each test a fresh home, main and config module, and fixed
 * install and user values; cleanup tears them down in reverse order. The tests check the argument
 * lists, the start of a present program, its restore from a zip archive beside it when it is
 * missing, and the log lines and warning boxes when the archive is absent, has another password or
 * the start fails. A last test starts real copies of sleep to check how processes are found and
 * ended by file name.
 */
#include "ConfigDataModule.h"
#include "MainDataModule.h"
#include "RecordingLauncher.h"
#include "SatelliteClients.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include "TestLog.h"
#include "UnZipUpgrade.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace {
using Entry = TUnZipUpgrade::Entry;

// Builds the archive the code under test looks for. Callers wrap it in QVERIFY so a failed build
// stops the test early rather than passing for a missing archive.
bool makeArchive(const QString& path, const QString& password, const QList<Entry>& entries)
{
    return TUnZipUpgrade::ZipFiles(path, password, entries);
}

// An executable script at the top with mode 0755 and a data file in a subdirectory, so a restore
// must create Config and must not carry the archive's group and other bits onto disk.
const QList<Entry> ManualDeskArchive = {{QStringLiteral("ManualDesk"), "#!/bin/sh\n", 0755},
                                        {QStringLiteral("Config/ManualDesk.txt"), "data"}};
} // namespace

// Each slot runs between init and cleanup, so every test sees an empty home apart from what it
// writes, an empty launch log and no boxes.
class SatellitesTest : public QObject
{
    Q_OBJECT

private slots:
    // The modules are made before the values are set, since the install and user values are
    // written through DM_Main and DM_Config.
    void init();
    void cleanup();

    void commandLines();
    void startsTheProgram();
    void missingProgramIsRestoredFromItsArchive();
    void programAndArchiveMissing_data();
    void programAndArchiveMissing();
    void wrongPasswordLeavesProgramNotStarted();
    void failedStartIsReported_data();
    void failedStartIsReported();
    void extractionReplacesOlderCopy();
    void entryOutsideTheDirectoryIsRefused();
    void onlyTheFirstProcessIsEnded();

private:
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<TDM_Main> m_main;
    std::unique_ptr<TDM_Config> m_config;
    // While this scope lives, starts are recorded in log->started instead of being run, and
    // setting log->fails makes them fail.
    std::unique_ptr<RecordingLauncher::Scope> m_launcher;
    std::unique_ptr<ScriptedPrompt> m_prompt;
};

void SatellitesTest::init()
{
    m_home = std::make_unique<TestHome>();
    m_main = std::make_unique<TDM_Main>();
    m_config = std::make_unique<TDM_Config>();
    TInstallInfo& install = DM_Main->InstallInfo;
    install.CompanyType = QStringLiteral("JCZ");
    install.CompanyNum = QStringLiteral("000001");
    install.CompanyId = QStringLiteral("0000000001");
    install.InstallId = QStringLiteral("I-1");
    // startsTheProgram checks that this value never reaches a command line.
    install.DbPassword = QStringLiteral("secret");
    // The install's archive password; archives built with it are the ones the code can open.
    install.ZipPassword = TInstallInfo::DefaultZipPassword;
    TUserInfo& user = DM_Config->CurrentUser;
    user.UserId = QStringLiteral("0001");
    user.JobNum = QStringLiteral("1001");
    user.UserName = QStringLiteral("张 三");
    user.UserPhone = QStringLiteral("13800000000");
    m_launcher = std::make_unique<RecordingLauncher::Scope>();
    m_prompt = std::make_unique<ScriptedPrompt>();
}

// Reverse order of init, so the prompt and launcher scopes end before the modules and the home
// they work on.
void SatellitesTest::cleanup()
{
    m_prompt.reset();
    m_launcher.reset();
    m_config.reset();
    m_main.reset();
    m_home.reset();
}

// Both lists start with the install identifiers in a fixed order, the manual one after the server
// and before the four user values, and both end with an empty argument. A user name with a space
// stays one argument.
void SatellitesTest::commandLines()
{
    const QStringList manual =
        TSatelliteClients::ManualDeskArguments(QStringLiteral("srv"), DM_Main->InstallInfo, DM_Config->CurrentUser);
    QCOMPARE(manual,
             QStringList({"srv", "JCZ", "000001", "0000000001", "I-1", "0001", "1001", "张 三", "13800000000", ""}));
    QCOMPARE(TSatelliteClients::LiveMonitorArguments(DM_Main->InstallInfo),
             QStringList({"JCZ", "000001", "0000000001", "I-1", ""}));
}

// With both programs present, each start records the program path followed by its arguments joined
// by spaces, and no box is shown.
void SatellitesTest::startsTheProgram()
{
    m_home->write(QStringLiteral("ManualDesk"), "program");
    m_home->write(QStringLiteral("LiveMonitor"), "program");
    TSatelliteClients::StartManualClient(QStringLiteral("srv"));
    TSatelliteClients::StartQueryClient();
    QCOMPARE(
        m_launcher->log->started,
        QStringList({m_home->file(QStringLiteral("ManualDesk")) +
                         QStringLiteral(" srv JCZ 000001 0000000001 I-1 0001 1001 张 三 13800000000 "),
                     m_home->file(QStringLiteral("LiveMonitor")) + QStringLiteral(" JCZ 000001 0000000001 I-1 ")}));
    // The database password set in init must not appear in any recorded command line.
    QVERIFY(!m_launcher->log->started.join(QLatin1Char(' ')).contains(QStringLiteral("secret")));
    QVERIFY(m_prompt->boxes().isEmpty());
}

// With no program but an archive under the install's password, the start logs that the program is
// missing, extracts the archive into the home and starts the restored program once.
void SatellitesTest::missingProgramIsRestoredFromItsArchive()
{
    QVERIFY(makeArchive(m_home->file(QStringLiteral("ManualDesk.zip")), TInstallInfo::DefaultZipPassword,
                        ManualDeskArchive));
    TSatelliteClients::StartManualClient(QStringLiteral("srv"));
    const QString program = m_home->file(QStringLiteral("ManualDesk"));
    QVERIFY2(
        todaysLog().contains(QStringLiteral("未找到手工采集终端程序:") + program + QStringLiteral(",准备解压备份文件")),
        qPrintable(todaysLog()));
    QCOMPARE(m_home->read(QStringLiteral("ManualDesk")), QByteArray("#!/bin/sh\n"));
    // The 0755 entry comes back executable for the owner.
    QVERIFY(QFileInfo(program).isExecutable());
    QCOMPARE(m_home->read(QStringLiteral("Config/ManualDesk.txt")), QByteArray("data"));
    // Restored files are as private as the rest of the home, whatever the archive said.
    const auto others = QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    QCOMPARE(QFile::permissions(program) & others, QFile::Permissions());
    QCOMPARE(QFile::permissions(m_home->file(QStringLiteral("Config/ManualDesk.txt"))) & others, QFile::Permissions());
    QCOMPARE(m_launcher->log->started.size(), 1);
    QVERIFY(m_launcher->log->started.first().startsWith(program + QStringLiteral(" srv ")));
    QVERIFY(m_prompt->boxes().isEmpty());
}

// One row per program: the log lines must appear in this order, and the warning is the only box
// text expected.
void SatellitesTest::programAndArchiveMissing_data()
{
    QTest::addColumn<bool>("manual");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("warning");
    QTest::newRow("ManualDesk") << true
                                << QStringList({"未找到手工采集终端程序:", "手工采集终端备份文件:",
                                                "升级程序备份文件解压失败,无法运行升级程序"})
                                << "【Kestrel-手工采集终端】未能正确运行,可能文件已损坏!";
    QTest::newRow("LiveMonitor") << false
                                 << QStringList({"未找到实时查询终端程序:", "实时查询终端备份文件:",
                                                 "升级程序备份文件解压失败,无法运行升级程序"})
                                 << "【Kestrel-实时查询终端】未能正常运行,可能文件已损坏!";
}

// Neither the program nor its archive exists, so nothing is started and one warning box is shown.
void SatellitesTest::programAndArchiveMissing()
{
    QFETCH(bool, manual);
    QFETCH(QStringList, lines);
    QFETCH(QString, warning);
    if (manual)
        TSatelliteClients::StartManualClient(QStringLiteral("srv"));
    else
        TSatelliteClients::StartQueryClient();
    const QString log = todaysLog();
    qsizetype at = 0;
    for (const QString& line : lines) {
        // Each search starts where the previous line was found, so a line logged before its
        // predecessor fails the test.
        at = log.indexOf(line, at);
        QVERIFY2(at >= 0, qPrintable(line + QStringLiteral(" / ") + log));
    }
    // The line about the missing archive is required as well as the ordered ones.
    QVERIFY(log.contains(QStringLiteral("不存在,无法解压文件")));
    QCOMPARE(m_prompt->texts(), QStringList({warning}));
    QCOMPARE(m_prompt->boxes().first().kind, PromptSink::Kind::Warning);
    QVERIFY(m_launcher->log->started.isEmpty());
}

// An archive under another password cannot be opened: the failure is logged with the archive path,
// one box is shown and nothing starts.
void SatellitesTest::wrongPasswordLeavesProgramNotStarted()
{
    const QString archive = m_home->file(QStringLiteral("ManualDesk.zip"));
    QVERIFY(makeArchive(archive, QStringLiteral("another"), ManualDeskArchive));
    TSatelliteClients::StartManualClient(QStringLiteral("srv"));
    QVERIFY2(todaysLog().contains(QStringLiteral("解压缩文件") + archive + QStringLiteral("失败,错误:")),
             qPrintable(todaysLog()));
    QCOMPARE(m_prompt->texts(), QStringList({QStringLiteral("【Kestrel-手工采集终端】未能正确运行,可能文件已损坏!")}));
    QVERIFY(m_launcher->log->started.isEmpty());
}

void SatellitesTest::failedStartIsReported_data()
{
    QTest::addColumn<bool>("manual");
    QTest::addColumn<QString>("title");
    QTest::newRow("ManualDesk") << true << "Kestrel-手工采集终端";
    QTest::newRow("LiveMonitor") << false << "Kestrel-实时查询终端";
}

// Both programs are present but the launcher refuses to start them, so each start shows one box
// naming the program and logs the failed start.
void SatellitesTest::failedStartIsReported()
{
    QFETCH(bool, manual);
    QFETCH(QString, title);
    m_home->write(QStringLiteral("ManualDesk"), "program");
    m_home->write(QStringLiteral("LiveMonitor"), "program");
    m_launcher->log->fails = true;
    if (manual)
        TSatelliteClients::StartManualClient(QStringLiteral("srv"));
    else
        TSatelliteClients::StartQueryClient();
    QCOMPARE(m_prompt->texts(),
             QStringList({QStringLiteral("【") + title + QStringLiteral("】启动失败,请检查程序文件!")}));
    QVERIFY2(todaysLog().contains(QStringLiteral("启动") + title + QStringLiteral("失败,程序:")),
             qPrintable(todaysLog()));
}

// The older file is longer than the new content, so the exact comparison fails if any tail of the
// older copy stays behind.
void SatellitesTest::extractionReplacesOlderCopy()
{
    m_home->write(QStringLiteral("Config/ManualDesk.txt"), "older and longer");
    QVERIFY(makeArchive(m_home->file(QStringLiteral("ManualDesk.zip")), TInstallInfo::DefaultZipPassword,
                        ManualDeskArchive));
    QVERIFY(TSatelliteClients::UnZipManualClient());
    QCOMPARE(m_home->read(QStringLiteral("Config/ManualDesk.txt")), QByteArray("data"));
}

// An entry whose name climbs out of the target with .. makes the whole extraction fail, nothing is
// written above the target, and the failure is logged like any other.
void SatellitesTest::entryOutsideTheDirectoryIsRefused()
{
    const QString archive = m_home->file(QStringLiteral("bad.zip"));
    QVERIFY(makeArchive(archive, QStringLiteral("pw"), {{QStringLiteral("../escaped.txt"), "x"}}));
    QDir().mkpath(m_home->file(QStringLiteral("target")));
    TUnZipUpgrade unzip;
    QVERIFY(!unzip.UnZipFile(archive, m_home->file(QStringLiteral("target")), QStringLiteral("pw")));
    QVERIFY(!QFile::exists(m_home->file(QStringLiteral("escaped.txt"))));
    QVERIFY(todaysLog().contains(QStringLiteral("解压缩文件") + archive + QStringLiteral("失败,错误:")));
}

void SatellitesTest::onlyTheFirstProcessIsEnded()
{
    // Real processes are needed here; the test relies on a sleep program being found on the path.
    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    QVERIFY(!sleep.isEmpty());
    const QString program = m_home->file(QStringLiteral("ManualDesk"));
    // The copy carries the manual program's file name, which is what the lookup matches.
    QVERIFY(QFile::copy(sleep, program));
    QProcess first;
    QProcess second;
    first.start(program, {QStringLiteral("60")});
    QVERIFY(first.waitForStarted());
    second.start(program, {QStringLiteral("60")});
    QVERIFY(second.waitForStarted());
    // Nothing runs under the other program's name, and the lookup then gives 0.
    QCOMPARE(TSatelliteClients::FindClientProcess(QStringLiteral("LiveMonitor")), qint64(0));
    // The lookup gives the lower process id of the two, so the test works out which process that
    // is.
    QProcess& lower = first.processId() < second.processId() ? first : second;
    QProcess& higher = first.processId() < second.processId() ? second : first;
    // The file name is compared without regard to letter case.
    QCOMPARE(TSatelliteClients::FindClientProcess(QStringLiteral("MANUALDESK")), lower.processId());

    // Ending by name ends only the process the lookup found; the other keeps running and is found
    // next.
    TSatelliteClients::CloseAlarmClient(QStringLiteral("ManualDesk"));
    QVERIFY(lower.waitForFinished());
    QCOMPARE(higher.state(), QProcess::Running);
    QCOMPARE(TSatelliteClients::FindClientProcess(QStringLiteral("ManualDesk")), higher.processId());
    // The survivor is killed here so no sleep process outlives the test.
    higher.kill();
    QVERIFY(higher.waitForFinished());
}

QTEST_GUILESS_MAIN(SatellitesTest)
#include "test_satellites.moc"
