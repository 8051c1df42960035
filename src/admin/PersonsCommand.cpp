/*
 * Runs "persons generate N", which writes made-up registrations through TPersonGenerator and
 * reports progress and throughput. It checks the count and the optional days, terminals and photo
 * percentage, and TPersonGenerator::CheckDensity checks them together, all before connecting. It
 * connects with the database time-outs turned off for the long load. The file also registers two
 * init steps: copying the printout's HTML templates and, for a demo, generating DemoRegistrations
 * registrations.
 */
#include "AdminCommand.h"
#include "FileOper.h"
#include "HomeInstaller.h"
#include "MainDataModule.h"
#include "PersonGenerator.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

namespace {
const QString Usage = QStringLiteral("persons generate N [--days D] [--terminals T] [--photos P%] [--home DIR]   "
                                     "(made-up registrations of both kinds, current and history)");

// How many registrations the demo-persons init step writes.
constexpr qint64 DemoRegistrations = 3000;

int usageError(QTextStream& err, const QString& problem)
{
    err << "persons: " << problem << "\nusage: kestrel-admin " << Usage << "\n";
    return 2;
}

// The range is inclusive at both ends; value is written even when the check fails, so callers use
// it only when true comes back.
bool readNumber(const QString& text, qint64 low, qint64 high, qint64& value)
{
    bool ok = false;
    value = text.toLongLong(&ok);
    return ok && value >= low && value <= high;
}

int runPersons(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    QCommandLineParser parser;
    for (const char* option : {"home", "days", "terminals", "photos"})
        parser.addOption({QString::fromLatin1(option), QString(), QStringLiteral("VALUE")});
    if (!parser.parse(QStringList{QStringLiteral("persons")} + arguments))
        return usageError(err, parser.errorText());
    const QStringList words = parser.positionalArguments();
    // Exactly two positional words are allowed: "generate" and the count.
    if (words.size() != 2 || words.first() != u"generate")
        return usageError(err, QStringLiteral("需要 generate 和条数"));
    TPersonGenerator::Options options;
    qint64 value = 0;
    // The count must be from 1 to 1,000,000,000; zero and negative counts are rejected.
    if (!readNumber(words.at(1), 1, 1'000'000'000, options.Count))
        return usageError(err, QStringLiteral("条数应为正整数: ") + words.at(1));
    if (parser.isSet(QStringLiteral("days"))) {
        if (!readNumber(parser.value(QStringLiteral("days")), 1, 36500, value))
            return usageError(err, QStringLiteral("--days 应为1到36500"));
        options.Days = int(value);
    }
    if (parser.isSet(QStringLiteral("terminals"))) {
        if (!readNumber(parser.value(QStringLiteral("terminals")), 1, 100000, value))
            return usageError(err, QStringLiteral("--terminals 应为1到100000"));
        options.Terminals = int(value);
    }
    if (parser.isSet(QStringLiteral("photos"))) {
        QString photos = parser.value(QStringLiteral("photos"));
        // A trailing percent sign is optional, so "20%" and "20" both give 20.
        if (photos.endsWith(u'%'))
            photos.chop(1);
        if (!readNumber(photos, 0, 100, value))
            return usageError(err, QStringLiteral("--photos 应为0%到100%"));
        options.PhotoPercent = int(value);
    }
    QString error;
    // The options are checked together as well as one by one; the generator's message is shown as
    // the usage problem.
    if (!TPersonGenerator::CheckDensity(options, error))
        return usageError(err, error);
    if (parser.isSet(QStringLiteral("home")))
        qputenv("KESTREL_HOME", parser.value(QStringLiteral("home")).toLocal8Bit());
    TDM_Main dm;
    if (!dm.ReadInstallInfo()) {
        err << "persons: 读取安装信息失败,详见 " << TFileOper::LogFilePath() << "\n";
        return 1;
    }
    // The load and its index build run as long as their rows take (minutes at 10 000 000 on
    // PostgreSQL): the time-outs guard the workstations' windows, not the administrator's load.
    dm.InstallInfo.DbLockTimeoutMs = 0;
    dm.InstallInfo.DbStatementTimeoutMs = 0;
    if (!dm.GetConnectionDB()) {
        err << "persons: 连接数据库失败(Config/Config.ini 的 DBConn),详见 " << TFileOper::LogFilePath() << "\n";
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    qint64 reported = 0;
    // Progress is printed once at least 1,000,000 rows have passed since the last report, and at
    // the final row. For example, with a count of 2,500,000, lines appear at 1,000,000, at
    // 2,000,000 and at 2,500,000, if the callback is called at those counts.
    const bool done = TPersonGenerator::Generate(options, error, [&](qint64 rows) {
        if (rows - reported >= 1'000'000 || rows == options.Count) {
            out << "persons: 已写入" << rows << "条 (" << timer.elapsed() / 1000 << " s)\n" << Qt::flush;
            reported = rows;
        }
    });
    if (!done) {
        err << "persons: 生成登记失败: " << error << "\n";
        return 1;
    }
    // The elapsed time is at least 1 ms, so the rate never divides by zero; 3000 rows in 1500 ms
    // give 1.5 s and 2000 rows per second.
    const double seconds = std::max<qint64>(1, timer.elapsed()) / 1000.0;
    out << "persons: 完成 " << options.Count << "条, " << QString::number(seconds, 'f', 1) << " s ("
        << qint64(double(options.Count) / seconds) << "条/秒, 索引在内)\n";
    return 0;
}

// The sheet templates of the printout, from resources/Report beside db/; a home's own stay.
bool copyReportTemplates(InitContext& context)
{
    const QString source = QFileInfo(context.options.dbDir + QStringLiteral("/../resources/Report")).absoluteFilePath();
    const QString target = context.options.home + QStringLiteral("Report/");
    // Only .html files are copied, and subfolders are ignored.
    const QStringList templates = QDir(source).entryList({QStringLiteral("*.html")}, QDir::Files);
    // An empty or missing template folder is only reported; the step still succeeds.
    if (templates.isEmpty() && context.out)
        *context.out << "report-templates: " << source << " 中没有模板,打印前请放入" << target << "\n";
    for (const QString& file : templates) {
        // A template already in the home is kept, not overwritten.
        if (QFileInfo::exists(target + file))
            continue;
        if (!QFile::copy(source + QLatin1Char('/') + file, target + file)) {
            context.error = QStringLiteral("无法复制报表模板到") + target + file;
            return false;
        }
    }
    return true;
}

// A demo home has registrations to page through, print and export.
bool generateDemoPersons(InitContext& context)
{
    // 3000 registrations spread over 7 days, 20% of them with photos; the other options keep their
    // defaults.
    TPersonGenerator::Options options;
    options.Count = DemoRegistrations;
    options.Days = 7;
    options.PhotoPercent = 20;
    QString error;
    if (!TPersonGenerator::Generate(options, error)) {
        context.error = QStringLiteral("无法生成演示登记:") + error;
        return false;
    }
    if (context.out)
        *context.out << "demo-persons: " << DemoRegistrations << "条演示登记\n";
    return true;
}

const AdminCommandRegistration registration({QStringLiteral("persons"), Usage, runPersons});
const InitStepRegistration reportStep({QStringLiteral("report-templates"), 18, false, {}, {}, {}, copyReportTemplates});
const InitStepRegistration demoPersonsStep({QStringLiteral("demo-persons"), 72, true, {}, {}, {}, generateDemoPersons});
} // namespace
