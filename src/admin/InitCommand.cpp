/*
 * Implements the init and join admin commands, which share one parser and differ only in which
 * options they accept and which installer entry they run. The arguments become an InitOptions, and
 * the combinations are then checked. HomeInstaller::check runs first, then secrets are read, then
 * HomeInstaller::run or HomeInstaller::join, all sharing one InitContext. Usage errors return 2,
 * failures 1 and success 0. Options whose names registered init steps list through
 * InitSteps::valueOptions are accepted as "--name value" and stored in options.values.
 */
#include "AdminCommand.h"

#include "FileOper.h"
#include "HomeInstaller.h"
#include "TerminalInput.h"

#include <QFileInfo>

namespace {
const QString InitSynopsis =
    QStringLiteral("init --home DIR [--sqlite | --postgres \"Host=…;Port=…;Database=…;User=…\"] "
                   "[--force [--yes]] [--demo] [--company-type X --company-id Y …]\n"
                   "  init --home DIR --fix-modes   (an existing home: only its user may read it)");
const QString JoinSynopsis = QStringLiteral("join --home DIR --postgres \"Host=…;Port=…;Database=…;User=…\" "
                                            "--company-type X --company-id Y […]  (a further workstation)");

// Built when needed: steps of other files register themselves during static initialisation.
QString usage(const QString& synopsis)
{
    QString text = synopsis;
    // Each registered step with a usage text adds one indented line under the synopsis, in the
    // order InitSteps::all returns them.
    for (const InitStep& step : InitSteps::all()) {
        if (!step.usage.isEmpty())
            text += QStringLiteral("\n    ") + step.usage;
    }
    return text;
}

// Secrets come from the environment or the terminal, never from the command line, where
// every user of the machine could read them.
bool readSecrets(InitOptions& options, const QString& command, QTextStream& err)
{
    // Without either the built-in default key applies (an empty answer too).
    if (!options.demo)
        TerminalInput::Secret("KESTREL_CONFIG_KEY",
                              QStringLiteral("配置密钥(ConfigKey,各工作站相同;直接回车用默认值): "), options.configKey,
                              err);
    // The database password is asked for only when the last database option given was --postgres,
    // and never for a demo.
    if (options.driver != QLatin1String("QPSQL") || options.demo)
        return true; // the SQLite file has no password; a demo database takes none
    // Secret reads from the named environment variable or prompts on the terminal; getting no
    // password is fatal only on this PostgreSQL path.
    if (TerminalInput::Secret("KESTREL_DB_PASSWORD", QStringLiteral("数据库密码: "), options.dbPassword, err))
        return true;
    err << command << ": 需要数据库密码:设置环境变量 KESTREL_DB_PASSWORD,或在终端中运行\n";
    return false;
}

// Used by "init --home DIR --fix-modes": it checks that the home exists and tightens the
// permissions of an existing home without running any install step.
int fixHomeModes(const QString& home, QTextStream& out, QTextStream& err)
{
    if (!QFileInfo(home).isDir()) {
        err << "init: 目录不存在: " << home << "\n";
        return 1;
    }
    QString error;
    if (!TFileOper::MakePrivate(home, &error)) {
        err << "init: 无法修改权限: " << error << "\n";
        return 1;
    }
    out << "init: " << home << " 仅本用户可读写(目录 0700,文件 0600)\n";
    return 0;
}

int runInstall(const QString& command, const QStringList& args, QTextStream& out, QTextStream& err)
{
    // The --sqlite, --force, --yes and --demo branches are skipped for join, so those words fall
    // through to the generic "--" branch and are rejected as unknown unless a step registers that
    // name.
    const bool joining = command == QLatin1String("join");
    InitOptions options;
    bool yes = false;
    bool fixModes = false;
    const QStringList valueOptions = InitSteps::valueOptions();
    // Every usage error prints the synopsis of the running command, plus the step options, and
    // exits with 2.
    auto bad = [&](const QString& why) {
        err << command << ": " << why << "\nusage: kestrel-admin " << usage(joining ? JoinSynopsis : InitSynopsis)
            << "\n";
        return 2;
    };
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--sqlite") && !joining) {
            options.driver = QStringLiteral("QSQLITE");
        } else if (arg == QLatin1String("--force") && !joining) {
            options.force = true;
        } else if (arg == QLatin1String("--yes") && !joining) {
            yes = true;
        } else if (arg == QLatin1String("--demo") && !joining) {
            options.demo = true;
        } else if (arg == QLatin1String("--fix-modes")) {
            fixModes = true;
        } else if (arg.startsWith(QLatin1String("--"))) {
            // "--home DIR" gives the name "home"; the next argument is taken as the value even
            // when it begins with "--".
            const QString name = arg.mid(2);
            if (name != QLatin1String("home") && name != QLatin1String("postgres") && !valueOptions.contains(name))
                return bad(QStringLiteral("未知选项 ") + arg);
            if (i + 1 >= args.size())
                return bad(arg + QStringLiteral(" 缺少值"));
            const QString value = args[++i];
            if (name == QLatin1String("home")) {
                options.home = value;
            } else if (name == QLatin1String("postgres")) {
                options.driver = QStringLiteral("QPSQL");
                options.postgres = value;
            } else {
                options.values.insert(name, value);
            }
        } else {
            return bad(QStringLiteral("多余的参数 ") + arg);
        }
    }
    if (options.home.isEmpty())
        return bad(QStringLiteral("需要 --home DIR"));
    // --fix-modes on init returns here, after only --home has been checked, so --force, --demo and
    // the rest are ignored; under join the flag is parsed but has no effect.
    if (fixModes && !joining)
        return fixHomeModes(options.home, out, err);
    if (joining && options.driver != QLatin1String("QPSQL"))
        return bad(QStringLiteral("需要 --postgres:多台工作站共用一个PostgreSQL数据库"));
    if (yes && !options.force)
        return bad(QStringLiteral("--yes 只与 --force 一起使用"));
    // With --force alone, dropping asks on the terminal through this callback; with --force --yes,
    // confirmDrop stays unset.
    if (options.force && !yes) {
        options.confirmDrop = [&err](const QString& deleting) {
            err << "init: --force 将清空数据库:" << deleting << "\n";
            if (TerminalInput::Confirm(QStringLiteral("确定删除这些记录并重新安装?"), err))
                return true;
            // Explains the refusal when stdin is not a terminal, such as in a script.
            if (!TerminalInput::IsInteractive())
                err << "init: 没有终端可确认;确定要删除时再加 --yes\n";
            return false;
        };
    }
    InitContext context;
    context.options = options;
    context.out = &out;
    // check runs before readSecrets, so a home that fails its checks never prompts for a key or
    // password.
    if (!HomeInstaller::check(context)) {
        err << command << ": " << context.error << "\n";
        return 1;
    }
    // Secrets go into context.options, the copy that the installer reads, not into the local
    // options.
    if (!readSecrets(context.options, command, err))
        return 1;
    if (!(joining ? HomeInstaller::join(context) : HomeInstaller::run(context))) {
        err << command << ": " << context.error << "\n";
        return 1;
    }
    out << command << ": " << context.options.home << " 已就绪\n";
    return 0;
}

// Both commands register the same runner; the command name alone selects the join path and its
// synopsis.
const AdminCommandRegistration initRegistration({QStringLiteral("init"), InitSynopsis,
                                                 [](const QStringList& args, QTextStream& out, QTextStream& err) {
                                                     return runInstall(QStringLiteral("init"), args, out, err);
                                                 }});
const AdminCommandRegistration joinRegistration({QStringLiteral("join"), JoinSynopsis,
                                                 [](const QStringList& args, QTextStream& out, QTextStream& err) {
                                                     return runInstall(QStringLiteral("join"), args, out, err);
                                                 }});
} // namespace
