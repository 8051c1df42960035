/*
 * Implements "trigrams rebuild", which rebuilds the contains-search tables from the registrations.
 * runTrigrams parses --home and points KESTREL_HOME at it. It then reads the install information
 * and connects through TDM_Main, in that order. Next it asks the session's dialect whether trigram
 * tables exist at all, and only when they do does TDataBaseUpdate rebuild them.
 */
#include "AdminCommand.h"

#include "DataBaseUpdate.h"
#include "DbSession.h"
#include "FileOper.h"
#include "MainDataModule.h"
#include "SqlDialect.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>

namespace {
const QString Usage = QStringLiteral("trigrams rebuild [--home DIR]   (SQLite: the contains-search tables made again "
                                     "from the registrations, after a VACUUM or a restore)");

int usageError(QTextStream& err, const QString& why = QString())
{
    if (!why.isEmpty())
        err << "trigrams: " << why << "\n";
    err << "usage: kestrel-admin " << Usage << "\n";
    return 2;
}

int runTrigrams(const QStringList& args, QTextStream& out, QTextStream& err)
{
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("home"), QString(), QStringLiteral("dir")});
    // The command name is put first because QCommandLineParser takes the first word as the program
    // name and parses only the words after it.
    if (!parser.parse(QStringList{QStringLiteral("trigrams")} + args))
        return usageError(err, parser.errorText());
    // Exactly one positional word, "rebuild", is accepted; no word, another word or extra words
    // all give the usage text.
    if (parser.positionalArguments() != QStringList{QStringLiteral("rebuild")})
        return usageError(err);
    if (parser.isSet(QStringLiteral("home")))
        qputenv("KESTREL_HOME", QFile::encodeName(QDir(parser.value(QStringLiteral("home"))).absolutePath()));
    TDM_Main dm;
    if (!dm.ReadInstallInfo() || !dm.GetConnectionDB()) {
        err << "trigrams: 读取安装信息或连接数据库失败,详见 " << TFileOper::LogFilePath() << "\n";
        return 1;
    }
    // A database whose dialect has no trigram tables is not an error: the command prints a note
    // and exits 0.
    if (!DbSession::dialect().hasTrigramTables()) {
        out << "trigrams: 此数据库以 pg_trgm 索引检索,无需重建\n";
        return 0;
    }
    QString error;
    if (!TDataBaseUpdate().RebuildTrigramTables(error)) {
        err << "trigrams: 重建失败,未做任何改动: " << error << "\n";
        return 1;
    }
    out << "trigrams: 已按登记记录重建\n";
    return 0;
}

const AdminCommandRegistration registration({QStringLiteral("trigrams"), Usage, runTrigrams});
} // namespace
