/*
 * Checks the file helpers behind the daily log and the ini settings. WriteLog puts together the
 * time from Clock, the current tag from SetLogTag, the message and a CR LF ending, encodes the
 * line in GBK and appends it to a file under LogFiles named by the date. FixedClockScope pins that
 * time, so both the lines and the file names are exact. ReadIniFile and WriteIniFile keep text in
 * GBK, match section and key names without regard to case, and report failures through the same
 * log. TLogRepeat, which turns a run of identical failures into a few log lines, is checked here
 * as well. cleanup() restores the default tag after every test.
 */
#include "FileOper.h"
#include "FixedClock.h"
#include "Gbk.h"
#include "LogRepeat.h"
#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTest>

#include <thread>
#include <vector>

class TestFileOper : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void firstMessageOfTheDayIsExactlyOneLine();
    void laterMessagesAreAppended();
    void newDayStartsNewFile();
    void tagIsTheProgramsOwn();
    void unwritableLogDirectoryIsSwallowed();
    void linesFromConcurrentWritersStayWhole();
    void iniRoundTripKeepsChineseInGbk();
    void iniKeepsOtherContent();
    void iniMissingFileOrKeyIsEmpty();
    void iniRelativePathIsUnderHome();
    void iniKeepsFileMode();
    void iniUnreadableFileIsLogged();
    void repeatedFailuresAreLoggedOnceAMinute();
    void charactersBeyondGbkAreKept();
    void plainTextOfEitherEncoding_data();
    void plainTextOfEitherEncoding();
};

namespace {
// Most tests use this moment, and its date gives the file name stored in LogFile.
const QDateTime Morning(QDate(2024, 3, 9), QTime(7, 5, 3));
const char* const LogFile = "LogFiles/20240309.txt";
} // namespace

void TestFileOper::cleanup()
{
    // This undoes the change made by tagIsTheProgramsOwn, so every other test sees the default
    // tag.
    TFileOper::SetLogTag(QStringLiteral("-----MAIN: "));
}

void TestFileOper::firstMessageOfTheDayIsExactlyOneLine()
{
    TestHome home;
    FixedClockScope clock(Morning);
    TFileOper::WriteLog(QStringLiteral("读取失败:abc"));
    // "读取失败" in GBK, then CR LF.
    QCOMPARE(home.read(LogFile), QByteArray("2024-03-09 07:05:03-----MAIN: \xb6\xc1\xc8\xa1\xca\xa7\xb0\xdc:abc\r\n"));
    // LogFilePath names the same file that WriteLog chose for the pinned date.
    QCOMPARE(TFileOper::LogFilePath(), home.file(LogFile));
}

void TestFileOper::laterMessagesAreAppended()
{
    TestHome home;
    FixedClockScope clock(Morning);
    TFileOper::WriteLog(QStringLiteral("one"));
    TFileOper::WriteLog(QStringLiteral("two"));
    // Both lines share one timestamp because the clock is pinned, and the second line is appended,
    // not written over the first.
    QCOMPARE(home.read(LogFile), QByteArray("2024-03-09 07:05:03-----MAIN: one\r\n"
                                            "2024-03-09 07:05:03-----MAIN: two\r\n"));
}

void TestFileOper::newDayStartsNewFile()
{
    TestHome home;
    {
        // The inner scope ends this clock before the next one is installed, so the last second of
        // one day and the first second of the next go to two files.
        FixedClockScope clock(QDateTime(QDate(2024, 3, 9), QTime(23, 59, 59)));
        TFileOper::WriteLog(QStringLiteral("late"));
    }
    FixedClockScope clock(QDateTime(QDate(2024, 3, 10), QTime(0, 0, 0)));
    TFileOper::WriteLog(QStringLiteral("early"));
    QCOMPARE(home.read(LogFile), QByteArray("2024-03-09 23:59:59-----MAIN: late\r\n"));
    QCOMPARE(home.read(QStringLiteral("LogFiles/20240310.txt")), QByteArray("2024-03-10 00:00:00-----MAIN: early\r\n"));
}

void TestFileOper::tagIsTheProgramsOwn()
{
    TestHome home;
    FixedClockScope clock(Morning);
    QCOMPARE(TFileOper::LogTag(), QStringLiteral("-----MAIN: "));
    TFileOper::SetLogTag(QStringLiteral("-----Manual: "));
    // The tag is placed between the timestamp and the message with no separator added.
    TFileOper::WriteLog(QStringLiteral("x"));
    QCOMPARE(home.read(LogFile), QByteArray("2024-03-09 07:05:03-----Manual: x\r\n"));
}

void TestFileOper::unwritableLogDirectoryIsSwallowed()
{
    TestHome home;
    // A plain file named LogFiles blocks creating the directory, so WriteLog must return without
    // throwing and leave that file untouched.
    home.write(QStringLiteral("LogFiles"), "a file where the directory should be");
    TFileOper::WriteLog(QStringLiteral("lost"));
    QCOMPARE(home.read(QStringLiteral("LogFiles")), QByteArray("a file where the directory should be"));
}

void TestFileOper::linesFromConcurrentWritersStayWhole()
{
    TestHome home;
    FixedClockScope clock(Morning);
    // Eight writers times 200 lines makes 1600 lines, all with the same pinned timestamp.
    constexpr int Writers = 8;
    constexpr int Lines = 200;
    std::vector<std::thread> writers;
    for (int w = 0; w < Writers; ++w) {
        writers.emplace_back([w] {
            for (int i = 0; i < Lines; ++i)
                TFileOper::WriteLog(QStringLiteral("写入者%1第%2行").arg(w).arg(i));
        });
    }
    for (auto& writer : writers)
        writer.join();
    // Splitting on CR LF leaves one empty string after the final line ending, hence 1601 entries
    // and an empty last element.
    const QStringList lines = Gbk::decode(home.read(LogFile)).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), Writers * Lines + 1);
    QCOMPARE(lines.last(), QString());
    QSet<QString> distinct;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        // Each line must start with the full prefix, so a line that was broken up or merged with
        // another fails here.
        QVERIFY2(lines[i].startsWith(QStringLiteral("2024-03-09 07:05:03-----MAIN: 写入者")), qPrintable(lines[i]));
        distinct.insert(lines[i]);
    }
    // Every writer and line number pair gives a unique text, so 1600 distinct lines means none was
    // lost or duplicated.
    QCOMPARE(distinct.size(), Writers * Lines);
}

void TestFileOper::iniRoundTripKeepsChineseInGbk()
{
    TestHome home;
    const QString ini = home.file(QStringLiteral("Config/Config.ini"));
    QVERIFY(TFileOper::WriteIniFile(ini, QStringLiteral("SysInfo"), QStringLiteral("CompanyName"),
                                    QStringLiteral("测试单位")));
    QVERIFY(TFileOper::WriteIniFile(ini, QStringLiteral("SysInfo"), QStringLiteral("CompanyTel"),
                                    QStringLiteral("010-1234")));
    QCOMPARE(TFileOper::ReadIniFile(ini, QStringLiteral("SysInfo"), QStringLiteral("CompanyName")),
             QStringLiteral("测试单位"));
    // The section and key are given in lowercase, so lookup must ignore case.
    QCOMPARE(TFileOper::ReadIniFile(ini, QStringLiteral("sysinfo"), QStringLiteral("companytel")),
             QStringLiteral("010-1234"));
    const QByteArray onDisk = home.read(QStringLiteral("Config/Config.ini"));
    QVERIFY2(onDisk.contains("[SysInfo]"), onDisk.constData());
    // This checks the raw bytes after "CompanyName=", so the value must be stored in GBK rather
    // than UTF-8.
    QVERIFY2(onDisk.contains("CompanyName=\xb2\xe2\xca\xd4\xb5\xa5\xce\xbb"), onDisk.constData());

    // After an empty value is written the key reads as empty, while the other key in the section
    // is unchanged.
    QVERIFY(TFileOper::WriteIniFile(ini, QStringLiteral("SysInfo"), QStringLiteral("CompanyName"), QString()));
    QCOMPARE(TFileOper::ReadIniFile(ini, QStringLiteral("SysInfo"), QStringLiteral("CompanyName")), QString());
    QCOMPARE(TFileOper::ReadIniFile(ini, QStringLiteral("SysInfo"), QStringLiteral("CompanyTel")),
             QStringLiteral("010-1234"));
}

void TestFileOper::iniKeepsOtherContent()
{
    TestHome home;
    // The file is seeded in GBK with a comment line, CR LF endings and a value that itself
    // contains "=" and ";".
    home.write(QStringLiteral("Config/Config.ini"), Gbk::encode(QStringLiteral("; 本机配置\r\n"
                                                                               "[DBInfo]\r\n"
                                                                               "DBConn=Driver=QSQLITE;Database=x.db\r\n"
                                                                               "[SysInfo]\r\n"
                                                                               "UnitName=一号通道\r\n")));
    const QString ini = home.file(QStringLiteral("Config/Config.ini"));
    QCOMPARE(TFileOper::ReadIniFile(ini, QStringLiteral("SysInfo"), QStringLiteral("UnitName")),
             QStringLiteral("一号通道"));
    // Adding a new section must keep the comment and place the new section after the existing
    // ones.
    QVERIFY(TFileOper::WriteIniFile(ini, QStringLiteral("New"), QStringLiteral("Key"), QStringLiteral("值")));
    const QString text = Gbk::decode(home.read(QStringLiteral("Config/Config.ini")));
    QVERIFY2(text.contains(QStringLiteral("; 本机配置")), qPrintable(text));
    QVERIFY2(text.indexOf(QStringLiteral("[DBInfo]")) < text.indexOf(QStringLiteral("[New]")), qPrintable(text));
    // The value is everything after the first "=", including its own "=" and ";".
    QCOMPARE(TFileOper::ReadIniFile(ini, QStringLiteral("DBInfo"), QStringLiteral("DBConn")),
             QStringLiteral("Driver=QSQLITE;Database=x.db"));
    QCOMPARE(TFileOper::ReadIniFile(ini, QStringLiteral("New"), QStringLiteral("Key")), QStringLiteral("值"));
}

void TestFileOper::iniMissingFileOrKeyIsEmpty()
{
    TestHome home;
    FixedClockScope clock(Morning);
    QCOMPARE(TFileOper::ReadIniFile(home.file(QStringLiteral("none.ini")), QStringLiteral("A"), QStringLiteral("B")),
             QString());
    // This file uses LF endings only.
    home.write(QStringLiteral("a.ini"), "[A]\nC=1\n");
    QCOMPARE(TFileOper::ReadIniFile(home.file(QStringLiteral("a.ini")), QStringLiteral("A"), QStringLiteral("B")),
             QString());
    QCOMPARE(TFileOper::ReadIniFile(home.file(QStringLiteral("a.ini")), QStringLiteral("X"), QStringLiteral("C")),
             QString());
    // A missing file, a missing key and a missing section all read as empty, and none of them
    // writes to the log.
    QCOMPARE(home.read(LogFile), QByteArray());
}

void TestFileOper::iniRelativePathIsUnderHome()
{
    TestHome home;
    // A relative path is resolved under the test home, and a new file gets plain LF endings.
    QVERIFY(TFileOper::WriteIniFile(QStringLiteral("Config/Install.ini"), QStringLiteral("Install"),
                                    QStringLiteral("CompanyId"), QStringLiteral("000001")));
    QCOMPARE(home.read(QStringLiteral("Config/Install.ini")), QByteArray("[Install]\nCompanyId=000001\n"));
}

void TestFileOper::iniKeepsFileMode()
{
    TestHome home;
    home.write(QStringLiteral("Config/Install.ini"), "[Install]\nAdminName=admin\n");
    const QString ini = home.file(QStringLiteral("Config/Install.ini"));
    // Only owner bits are set before the write, so any group or other bit found afterwards means
    // rewriting changed the file's mode.
    QVERIFY(QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(TFileOper::WriteIniFile(ini, QStringLiteral("Install"), QStringLiteral("UnitName"), QStringLiteral("x")));
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    QCOMPARE(QFile::permissions(ini) & others, QFileDevice::Permissions());
    QCOMPARE(TFileOper::ReadIniFile(ini, QStringLiteral("Install"), QStringLiteral("AdminName")),
             QStringLiteral("admin"));
}

void TestFileOper::iniUnreadableFileIsLogged()
{
    TestHome home;
    FixedClockScope clock(Morning);
    // A directory at the ini path makes both reading and writing fail, and each failure is logged.
    QVERIFY(QDir().mkpath(home.file(QStringLiteral("Config/Config.ini"))));
    const QString ini = home.file(QStringLiteral("Config/Config.ini"));
    QCOMPARE(TFileOper::ReadIniFile(ini, QStringLiteral("A"), QStringLiteral("B")), QString());
    QVERIFY(!TFileOper::WriteIniFile(ini, QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")));
    const QStringList lines = Gbk::decode(home.read(LogFile)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // There are exactly two lines, one for the failed read and one for the failed write.
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].startsWith(QStringLiteral("2024-03-09 07:05:03-----MAIN: "
                                                "读取ini文件失败,TFileOper->ReadIniFile中错误:") +
                                 ini),
             qPrintable(lines[0]));
    QVERIFY2(lines[1].startsWith(QStringLiteral("2024-03-09 07:05:03-----MAIN: "
                                                "写入ini文件时失败,TFileOper->WriteIniFile中错误:") +
                                 ini),
             qPrintable(lines[1]));
}

void TestFileOper::plainTextOfEitherEncoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The same text is given as GB18030, as UTF-8 and as UTF-8 with a byte order mark, and
    // decodeText must return it unchanged in every case.
    const QString text = QStringLiteral("01-东门一号闸机\r\n02-西门");
    QTest::newRow("gb18030") << Gbk::encode(text);
    QTest::newRow("utf-8") << text.toUtf8();
    QTest::newRow("utf-8 with mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

void TestFileOper::plainTextOfEitherEncoding()
{
    QFETCH(QByteArray, bytes);
    QCOMPARE(Gbk::decodeText(bytes), QStringLiteral("01-东门一号闸机\r\n02-西门"));
}

QTEST_GUILESS_MAIN(TestFileOper)
#include "test_fileoper.moc"

// A 43-second outage polled four times a second wrote a line each time; now it writes one
// when it starts, one a minute with the count, and one when it ends.
void TestFileOper::repeatedFailuresAreLoggedOnceAMinute()
{
    TestHome home;
    TLogRepeat log(QStringLiteral("查询恢复正常"));
    // Installs a clock at Morning plus secs, and at(i / 4) gives four calls per second.
    auto at = [](int secs) { Clock::setInstance(new FixedClock(Morning.addSecs(secs))); };
    at(0);
    // A success before any failure writes nothing, as the expected lines show.
    log.Succeeded();
    // Four times 59 gives 236 failures over seconds 0 to 58, and only the first, at 07:05:03, is
    // written.
    for (int i = 0; i < 4 * 59; ++i) {
        at(i / 4);
        log.Failed(QStringLiteral("查询失败:连接断开"));
    }
    // A minute after the first line, this 237th failure is written with a count of 236: the 235
    // unwritten ones plus itself.
    at(60);
    log.Failed(QStringLiteral("查询失败:连接断开"));
    // The 238th failure, at 61 s, falls inside the new minute and is only counted, so the first
    // Succeeded writes the recovery line with the total of 238.
    at(61);
    log.Failed(QStringLiteral("查询失败:连接断开"));
    log.Succeeded();
    // A second success while nothing is failing writes nothing more.
    log.Succeeded();
    // This test installs clocks directly instead of through FixedClockScope, so it clears the
    // clock itself.
    Clock::setInstance(nullptr);
    QCOMPARE(Gbk::decode(home.read(LogFile)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts),
             QStringList({"2024-03-09 07:05:03-----MAIN: 查询失败:连接断开",
                          "2024-03-09 07:06:03-----MAIN: 查询失败:连接断开(上次记录后又失败236次)",
                          "2024-03-09 07:06:04-----MAIN: 查询恢复正常(此前连续失败238次)"}));
    QVERIFY(!log.IsFailing());
}

void TestFileOper::charactersBeyondGbkAreKept()
{
    TestHome home;
    FixedClockScope clock(Morning);
    // A rare name character, Hangul and an emoji: four bytes each in GB18030, never "?".
    const QString text = QStringLiteral("姓名:王𠀾 한 😀");
    TFileOper::WriteLog(text);
    // The same text goes through both the log and an ini value.
    QVERIFY(TFileOper::WriteIniFile(home.file(QStringLiteral("Config/Config.ini")), QStringLiteral("SysInfo"),
                                    QStringLiteral("CompanyTel"), text));
    QVERIFY(Gbk::decode(home.read(LogFile)).contains(text));
    QCOMPARE(TFileOper::ReadIniFile(home.file(QStringLiteral("Config/Config.ini")), QStringLiteral("SysInfo"),
                                    QStringLiteral("CompanyTel")),
             text);
    // No "?" appears anywhere in the log, so no character was replaced during encoding.
    QVERIFY(!home.read(LogFile).contains('?'));
    QCOMPARE(Gbk::encode(QStringLiteral("张三")), QByteArray("\xd5\xc5\xc8\xfd"));
    // A lone high surrogate has no encoded form, so canEncode reports false.
    QVERIFY(!Gbk::canEncode(QStringLiteral("a") + QChar(0xd800)));
}
