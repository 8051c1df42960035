/*
 * Runs the lists admin command: import goes to runListsImport, while load-fugitives and
 * load-surveillance read one CSV, and generate makes rows for up to three lists. After parsing, it
 * sets KESTREL_HOME when --home is given, reads the install information, connects with the
 * database time-outs turned off, and runs TListFeed. It prints a summary, and when rows were
 * written it notifies GateStation through announceListsChanged. The same file also registers two
 * init steps, which write the default person-type list and copy the default alarm sounds.
 */
#include "AdminCommand.h"

#include "FileOper.h"
#include "Gbk.h"
#include "HomeInstaller.h"
#include "ListFeed.h"
#include "MainDataModule.h"
#include "MessageChannel.h"
#include "StrOper.h"
#include "SysOper.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>

namespace {
const QString Usage =
    QStringLiteral("lists import FILE.xls|.xlsx|.csv [--overwrite] [--home DIR] | lists load-fugitives FILE.csv | "
                   "lists load-surveillance FILE.csv | "
                   "lists generate [--fugitives N] [--surveillance N] [--local N] [--hits ID[,ID...]] [--home DIR]   "
                   "(the outside feed's stand-in: UTF-8 CSV with a header row of the list's columns, plain values)");

// The categories a new home starts with; the local list screens add to them.
const char* const DefaultPersonTypes[] = {"重点关注人员", "涉稳人员", "涉毒人员", "刑满释放人员", "其他人员"};

int usageError(QTextStream& err, const QString& problem)
{
    err << "lists: " << problem << "\nusage: kestrel-admin " << Usage << "\n";
    return 2;
}

// An absent option leaves count unchanged and succeeds; text that is not an integer, or a negative
// value such as "--local -5", prints a message and fails.
bool readCount(const QCommandLineParser& parser, const QString& option, qint64& count, QTextStream& err)
{
    if (!parser.isSet(option))
        return true;
    bool ok = false;
    count = parser.value(option).toLongLong(&ok);
    if (ok && count >= 0)
        return true;
    err << "lists: --" << option << " 应为非负整数: " << parser.value(option) << "\n";
    return false;
}

// Problems are printed first, on stderr, with a line number when their line is above zero; the one
// summary line then goes to stdout.
void printResult(const TListFeed::Result& result, const QString& table, QTextStream& out, QTextStream& err)
{
    for (const TListFeed::Problem& problem : result.problems) {
        if (problem.line > 0)
            err << "lists: 第" << problem.line << "行: " << problem.text << " (已跳过)\n";
        else
            err << "lists: " << problem.text << " (已跳过)\n";
    }
    out << "lists: " << table << " 读取" << result.rows << "条,写入" << result.written << "条,跳过"
        << result.problems.size() << "条";
    // Rows read and checked but left out when the run stopped (its cause follows on stderr).
    if (result.unwritten > 0)
        out << ",未写入" << result.unwritten << "条";
    // Registrations on file that the new entries match: their alarms wait at their terminals.
    if (result.hindsightAlarms > 0)
        out << ",回溯比对报警" << result.hindsightAlarms << "条";
    out << "\n";
}

int runLists(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    // import is checked before the parser is built, so its own options, such as --overwrite, never
    // meet this parser.
    if (arguments.value(0) == QLatin1String("import"))
        return runListsImport(arguments.mid(1), out, err);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("home"), QString(), QStringLiteral("DIR")});
    for (const char* option : {"fugitives", "surveillance", "local", "hits"})
        parser.addOption({QString::fromLatin1(option), QString(), QStringLiteral("VALUE")});
    // QCommandLineParser takes the first entry as the program name, so "lists" is prepended and
    // the subcommand becomes the first positional word.
    if (!parser.parse(QStringList{QStringLiteral("lists")} + arguments))
        return usageError(err, parser.errorText());
    const QStringList words = parser.positionalArguments();
    if (words.isEmpty())
        return usageError(err, QStringLiteral("需要一个子命令"));
    const QString action = words.first();
    // A load needs exactly the action and one file; generate must stand alone, so "generate x" is
    // reported as an unknown subcommand.
    const bool load = action == QLatin1String("load-fugitives") || action == QLatin1String("load-surveillance");
    if (load && words.size() != 2)
        return usageError(err, QStringLiteral("需要一个CSV文件"));
    if (!load && (action != QLatin1String("generate") || words.size() != 1))
        return usageError(err, QStringLiteral("未知的子命令 ") + words.join(QLatin1Char(' ')));

    TListFeed::Generation generation;
    if (!load) {
        if (!readCount(parser, QStringLiteral("fugitives"), generation.fugitives, err) ||
            !readCount(parser, QStringLiteral("surveillance"), generation.surveillance, err) ||
            !readCount(parser, QStringLiteral("local"), generation.local, err))
            return 2;
        if (parser.isSet(QStringLiteral("hits"))) {
            for (const QString& hit :
                 parser.value(QStringLiteral("hits")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                // Trimmed and upper-cased so that an 18-digit number ending in a lower-case x
                // passes CheckIDCardChars and is stored in one form.
                const QString number = hit.trimmed().toUpper();
                if ((number.size() != 15 && number.size() != 18) || !TStrOper::CheckIDCardChars(number)) {
                    err << "lists: --hits 中的身份证号应为15或18位: " << hit << "\n";
                    return 2;
                }
                generation.hits << number;
            }
        }
        // At least one count must be above zero, so "generate --hits ID" alone is a usage error.
        if (generation.fugitives + generation.surveillance + generation.local == 0)
            return usageError(err, QStringLiteral("generate 至少需要 --fugitives、--surveillance 或 --local 之一"));
    }

    // Set before TDM_Main reads the install information, which is where the home is picked up.
    if (parser.isSet(QStringLiteral("home")))
        qputenv("KESTREL_HOME", parser.value(QStringLiteral("home")).toLocal8Bit());
    TDM_Main dm;
    if (!dm.ReadInstallInfo()) {
        err << "lists: 读取安装信息失败,详见 " << TFileOper::LogFilePath() << "\n";
        return 1;
    }
    // A bulk load runs as long as its rows take and waits for a table another session holds:
    // the time-outs keep the workstations' windows responsive, not the administrator's load.
    dm.InstallInfo.DbLockTimeoutMs = 0;
    dm.InstallInfo.DbStatementTimeoutMs = 0;
    if (!dm.GetConnectionDB()) {
        err << "lists: 连接数据库失败(Config/Config.ini 的 DBConn),详见 " << TFileOper::LogFilePath() << "\n";
        return 1;
    }

    TListFeed feed;
    feed.SetProgress([&out](const QString& line) { out << "lists: " << line << "\n" << Qt::flush; });
    TListFeed::Result result;
    bool done = false;
    // generate can write all three list tables, so its summary names them together; a load narrows
    // the label to its one table.
    QString tables = QStringLiteral("T_ZTRY_JBXX/T_BKRY_JBXX/T_LKRY_JBXX");
    if (load) {
        const auto kind =
            action == QLatin1String("load-fugitives") ? TListFeed::Kind::Fugitive : TListFeed::Kind::Surveillance;
        done = feed.LoadCsv(kind, words.at(1), result);
        tables = TListFeed::TableOf(kind);
    } else {
        done = feed.Generate(generation, result);
    }
    // The summary is printed even when the run failed, so the counts reached before the stop are
    // shown ahead of the error.
    printResult(result, tables, out, err);
    if (!done) {
        err << "lists: " << result.error << "\n";
        return 1;
    }
    // GateStation is told only when something was written, and whatever the reply, the exit code
    // does not change.
    if (result.written > 0)
        announceListsChanged(out);
    // 3: written, but some rows were skipped.
    return result.problems.isEmpty() ? 0 : 3;
}

// Sets context.error and returns false, so a step can fail in one return statement.
bool installFail(InitContext& context, const QString& error)
{
    context.error = error;
    return false;
}

// Config/PersonType.txt with the starting categories (GBK, one per line); a home's own file stays.
bool writePersonTypes(InitContext& context)
{
    const QString path = context.options.home + QStringLiteral("Config/PersonType.txt");
    // An existing file is left as it is, so the categories that a home has edited survive a
    // reinstall.
    if (QFileInfo::exists(path))
        return true;
    QByteArray bytes;
    for (const char* type : DefaultPersonTypes)
        bytes += Gbk::encode(QString::fromUtf8(type)) + "\r\n";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return installFail(context, QStringLiteral("无法写入") + path + QLatin1Char(':') + file.errorString());
    return true;
}

// The default alarm sounds (items C0004 and C0005) from resources/sounds beside db/; sounds
// already in the home are the installation's own and stay.
bool copyAlarmSounds(InitContext& context)
{
    // The sounds are found relative to the db folder of the installation, not to the home.
    const QString source = QFileInfo(context.options.dbDir + QStringLiteral("/../resources/sounds")).absoluteFilePath();
    const QString target = context.options.home + QStringLiteral("AlarmSound/");
    for (const char* name : {"ZTAlarm.wav", "Alarm.wav"}) {
        const QString file = QString::fromLatin1(name);
        // A sound already in the home is never overwritten.
        if (QFileInfo::exists(target + file))
            continue;
        // A missing source file is only reported; the step still succeeds, and the other sound is
        // still tried.
        if (!QFileInfo::exists(source + QLatin1Char('/') + file)) {
            if (context.out)
                *context.out << "alarm-sounds: " << source << " 中没有" << file << ",请另行放入" << target << "\n";
            continue;
        }
        if (!QFile::copy(source + QLatin1Char('/') + file, target + file))
            return installFail(context, QStringLiteral("无法复制声音文件到") + target + file);
    }
    return true;
}

const AdminCommandRegistration registration({QStringLiteral("lists"), Usage, runLists});
const InitStepRegistration personTypesStep({QStringLiteral("person-types"), 16, false, {}, {}, {}, writePersonTypes});
const InitStepRegistration alarmSoundsStep({QStringLiteral("alarm-sounds"), 17, false, {}, {}, {}, copyAlarmSounds});
} // namespace

// Sends ControlListsChanged to the message server named for GateStation in the application path,
// with 2000 as the time-out argument; when sending fails nothing is printed and the caller carries
// on.
void announceListsChanged(QTextStream& out)
{
    const QString server = TMessageChannel::ServerName(QStringLiteral("GateStation"), TSysOper::GetAppPath());
    if (TMessageChannel::Send(server, WindowMessage::ControlListsChanged, 0, 0, nullptr, nullptr, 2000))
        out << "lists: 已通知GateStation刷新比对库统计\n";
}
