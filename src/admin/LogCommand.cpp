/*
 * Adds one row to the service log T_USER_LOG through TLogQueryOper::AddLog, for demos and tests.
 * The type, content and time are checked before any connection is made, so bad input never touches
 * the database. --home becomes an absolute path in KESTREL_HOME before the install information is
 * read. It exits with 2 on a usage error, 1 on a read, connect or write failure, and 0 once the
 * row is written.
 */
#include "AdminCommand.h"

#include "DateOper.h"
#include "FileOper.h"
#include "LogQueryOper.h"
#include "MainDataModule.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>

namespace {
const QString Usage = QStringLiteral("log add --type 01|02|11|12 --content TEXT [--time yyyyMMddHHmmss] [--home DIR]"
                                     "  (rows of the service log T_USER_LOG, for demos and tests)");

int usageError(QTextStream& err, const QString& why = QString())
{
    if (!why.isEmpty())
        err << "log: " << why << "\n";
    err << "usage: kestrel-admin " << Usage << "\n";
    return 2;
}

int runLog(const QStringList& args, QTextStream& out, QTextStream& err)
{
    QCommandLineParser parser;
    parser.addOptions({{QStringLiteral("type"), QString(), QStringLiteral("type")},
                       {QStringLiteral("content"), QString(), QStringLiteral("text")},
                       {QStringLiteral("time"), QString(), QStringLiteral("time")},
                       {QStringLiteral("home"), QString(), QStringLiteral("dir")}});
    if (!parser.parse(QStringList{QStringLiteral("log")} + args))
        return usageError(err, parser.errorText());
    // The only positional word allowed is "add"; missing, extra or different words give a usage
    // error.
    if (parser.positionalArguments() != QStringList{QStringLiteral("add")})
        return usageError(err);
    const QString type = parser.value(QStringLiteral("type"));
    const QString content = parser.value(QStringLiteral("content"));
    // Without --time, the current local time is used in the same 14-digit form.
    const QString time = parser.isSet(QStringLiteral("time"))
                             ? parser.value(QStringLiteral("time"))
                             : QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    // Any two digits pass; the values listed in the usage text are not enforced here.
    if (type.size() != 2 || !type.front().isDigit() || !type.back().isDigit())
        return usageError(err, QStringLiteral("--type 应为两位数字"));
    // The 4000 limit counts QString units, which are UTF-16 code units, not bytes.
    if (content.isEmpty() || content.size() > 4000)
        return usageError(err, QStringLiteral("--content 应为1到4000个字符"));
    // Both the length and a real parse are needed: the parse rejects, for instance, a 13th month
    // or a 25th hour.
    if (time.size() != 14 || !QDateTime::fromString(time, QStringLiteral("yyyyMMddHHmmss")).isValid())
        return usageError(err, QStringLiteral("--time 应为 yyyyMMddHHmmss"));

    if (parser.isSet(QStringLiteral("home")))
        qputenv("KESTREL_HOME", QFile::encodeName(QDir(parser.value(QStringLiteral("home"))).absolutePath()));
    TDM_Main dm;
    if (!dm.ReadInstallInfo()) {
        err << "log: 读取安装信息失败,详见 " << TFileOper::LogFilePath() << "\n";
        return 1;
    }
    if (!dm.GetConnectionDB()) {
        err << "log: 连接数据库失败(Config/Config.ini 的 DBConn),详见 " << TFileOper::LogFilePath() << "\n";
        return 1;
    }
    QString error;
    if (!TLogQueryOper::AddLog(type, time, content, error)) {
        err << "log: 写入T_USER_LOG失败: " << error << "\n";
        return 1;
    }
    out << "log: " << type << " " << time << " 已写入\n";
    return 0;
}

const AdminCommandRegistration registration({QStringLiteral("log"), Usage, runLog});
} // namespace
