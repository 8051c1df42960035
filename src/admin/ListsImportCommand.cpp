/*
 * Runs "lists import": it imports one spreadsheet or CSV through TBlankOper, the same operation
 * the control-list screen uses, against the database of the home that is chosen. It parses its own
 * options, resolves the file path, sets KESTREL_HOME, connects, runs Func_ImportBlankInfo, and
 * prints row problems to stderr and the counters to stdout. The counters are printed before the
 * result is checked, so a failed import still shows its counts. It exits with 0 on success, 1 on
 * any failure and 2 on a usage error.
 */
#include "AdminCommand.h"

#include "BlankOper.h"
#include "FileOper.h"
#include "MainDataModule.h"

#include <QCommandLineParser>
#include <QDir>

// kestrel-admin lists import FILE [--overwrite] [--home DIR]: the same import as the
// control-list screen's, the five counters printed as name=value lines.
int runListsImport(const QStringList& args, QTextStream& out, QTextStream& err)
{
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("home"), QString(), QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("overwrite"), QString()});
    // Exactly one positional file is needed; when the parser itself reports no error, the missing
    // file is named as the cause.
    if (!parser.parse(QStringList{QStringLiteral("import")} + args) || parser.positionalArguments().size() != 1) {
        err << "lists import: " << (parser.errorText().isEmpty() ? QStringLiteral("需要一个文件") : parser.errorText())
            << "\nusage: kestrel-admin lists import FILE.xls|.xlsx|.csv [--overwrite] [--home DIR]\n";
        return 2;
    }
    // Taken before --home changes what relative paths mean to the program.
    const QString file = QDir::current().absoluteFilePath(parser.positionalArguments().first());
    if (parser.isSet(QStringLiteral("home")))
        qputenv("KESTREL_HOME", parser.value(QStringLiteral("home")).toLocal8Bit());
    TDM_Main dm;
    if (!dm.ReadInstallInfo() || !dm.GetConnectionDB()) {
        err << "lists import: 读取安装信息或连接数据库失败,详见 " << TFileOper::LogFilePath() << "\n";
        return 1;
    }
    TBlankOper oper;
    // The import operation can report that it is not ready, for instance after failing its own
    // setup, before any file is read.
    if (!oper.IsReady()) {
        err << "lists import: " << oper.ErrorText() << "\n";
        return 1;
    }
    // The user name that the import records for its rows.
    oper.UserName = QStringLiteral("kestrel-admin");
    const int result = oper.Func_ImportBlankInfo(file, {}, parser.isSet(QStringLiteral("overwrite")));
    for (const TBlankOper::ImportProblem& problem : std::as_const(oper.ImportProblems))
        err << "lists import: 第" << problem.row << "行: " << problem.Described(false) << "\n";
    out << "TotalNum=" << oper.TotalNum << "\nSuccessNum=" << oper.SuccessNum << "\nFailNum=" << oper.FailNum
        << "\nRepeatNum=" << oper.RepeatNum << "\nIllegalNum=" << oper.IllegalNum << "\n";
    if (oper.HindsightAlarms > 0)
        out << "HindsightAlarms=" << oper.HindsightAlarms << "\n";
    // Func_ImportBlankInfo returns -1 for a missing file and 1 for success; any other value is an
    // import error, described by ImportError.
    if (result == -1) {
        err << "lists import: 文件不存在,无法导入数据: " << file << "\n";
        return 1;
    }
    if (result != 1) {
        err << "lists import: 导入数据错误: " << oper.ImportError << "\n";
        return 1;
    }
    // GateStation is notified only when at least one row was imported.
    if (oper.SuccessNum > 0)
        announceListsChanged(out);
    return 0;
}
